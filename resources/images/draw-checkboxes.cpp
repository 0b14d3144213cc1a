// Draws the list views' check-box pictures (13x13, drawn centred on a white
// 15x15 sheet by the list, white being transparent there) into checkboxes/.
// Build and run by hand when a picture changes:
//   g++ -std=c++20 -fPIC draw-checkboxes.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-checkboxes
//   QT_QPA_PLATFORM=offscreen /tmp/draw-checkboxes
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

void drawBox(const char* name, bool checked, bool enabled)
{
    QImage image(13, 13, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // The inside is nearly white so it stays opaque on a highlighted row.
    p.fillRect(QRect(1, 1, 11, 11), enabled ? QColor(0xFE, 0xFE, 0xFE) : QColor(0xE4, 0xE4, 0xE4));
    p.setPen(enabled ? QColor(0x40, 0x40, 0x40) : QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(QRect(0, 0, 12, 12));
    if (checked) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(enabled ? QColor(0x10, 0x10, 0x10) : QColor(0x80, 0x80, 0x80), 2, Qt::SolidLine,
                      Qt::SquareCap, Qt::MiterJoin));
        QPainterPath tick;
        tick.moveTo(3, 6.5);
        tick.lineTo(5.5, 9);
        tick.lineTo(10, 3.5);
        p.drawPath(tick);
    }
    p.end();
    image.save(QStringLiteral("checkboxes/%1.png").arg(QLatin1String(name)));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    drawBox("UNCHECKED", false, true);
    drawBox("CHECKED", true, true);
    drawBox("UNCHDISABLED", false, false);
    drawBox("CHDISABLED", true, false);
    return 0;
}
