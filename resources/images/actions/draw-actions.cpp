// Draws the SourceSafe menu's 16x16 action pictures (00.png .. 18.png) into
// the current folder. One sheet is the current file, a stack of sheets the
// project's files; the mark on it is the command. Pixels are either opaque or
// fully transparent (the menu puts them on a mask colour taken from the
// bottom-right pixel, which stays empty). Build and run by hand when a
// picture changes:
//   g++ -std=c++20 -fPIC draw-actions.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-actions
//   QT_QPA_PLATFORM=offscreen /tmp/draw-actions
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <vector>

namespace {

const QColor Ink(0x30, 0x30, 0x30);
const QColor Paper(0xFF, 0xFF, 0xFF);
const QColor Green(0x1E, 0x8E, 0x2A);
const QColor Red(0xD0, 0x20, 0x18);
const QColor Blue(0x1F, 0x5B, 0xC8);
const QColor Yellow(0xF2, 0xC0, 0x20);
const QColor Grey(0x98, 0x98, 0x98);
const QColor Orange(0xE0, 0x80, 0x10);

void sheetAt(QPainter& p, QRectF box)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRect(box);
    p.setPen(QPen(Grey, 1));
    for (qreal y = box.top() + 3; y < box.bottom() - 1; y += 3)
        p.drawLine(QPointF(box.left() + 2, y), QPointF(box.right() - 2, y));
}

// The current file.
void sheet(QPainter& p) { sheetAt(p, {1.5, 0.5, 9, 12}); }

// The project's files.
void stack(QPainter& p)
{
    sheetAt(p, {4.5, 0.5, 8, 10});
    sheetAt(p, {0.5, 3.5, 8, 10});
}

void arrow(QPainter& p, QPointF from, QPointF to, QColor colour)
{
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
    const QPointF d = (to - from) / std::hypot((to - from).x(), (to - from).y());
    const QPointF n(-d.y(), d.x());
    p.drawLine(from, to - d * 3);
    QPolygonF head;
    head << to + d * 0.5 << to - d * 4 + n * 4 << to - d * 4 - n * 4;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

// The command's marks, in the lower right corner.
void get(QPainter& p) { arrow(p, {11, 5}, {11, 14}, Green); }
void checkIn(QPainter& p) { arrow(p, {11, 14}, {11, 5}, Blue); }
void checkOut(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Red, 2.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{7, 10}, {9.5, 13}, {14, 6}});
}
void undo(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Red, 2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(7.5, 7, 6, 6), -90 * 16, 210 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Red);
    p.drawPolygon(QPolygonF{{6, 8.5}, {10.5, 5}, {10.5, 12}});
}
void plus(QPainter& p)
{
    p.fillRect(QRectF(10, 6, 3, 9), Green);
    p.fillRect(QRectF(7, 9, 9, 3).adjusted(0, 0, -1, 0), Green);
}
void cross(QPainter& p)
{
    p.setPen(QPen(Red, 2.4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(7.5, 7.5), QPointF(14, 14));
    p.drawLine(QPointF(14, 7.5), QPointF(7.5, 14));
}
void star(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Yellow.darker(140), 1));
    p.setBrush(Yellow);
    p.drawEllipse(QRectF(1.5, 10.5, 4, 4));
}
void pencil(QPainter& p)
{
    p.setPen(QPen(Orange, 2.4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(2, 14), QPointF(7, 9));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    using Draw = std::function<void(QPainter&)>;
    const std::vector<Draw> pictures = {
        /* 00 get current file */ [](QPainter& p) { sheet(p); get(p); },
        /* 01 check out current file */ [](QPainter& p) { sheet(p); checkOut(p); },
        /* 02 check in current file */ [](QPainter& p) { sheet(p); checkIn(p); },
        /* 03 undo check out current file */ [](QPainter& p) { sheet(p); undo(p); },
        /* 04 get latest version */ [](QPainter& p) { stack(p); get(p); },
        /* 05 check out */ [](QPainter& p) { stack(p); checkOut(p); },
        /* 06 check in */ [](QPainter& p) { stack(p); checkIn(p); },
        /* 07 undo check out */ [](QPainter& p) { stack(p); undo(p); },
        /* 08 add current file or project */ [](QPainter& p) { sheet(p); plus(p); },
        /* 09 add files */ [](QPainter& p) { stack(p); plus(p); },
        /* 10 remove current file */ [](QPainter& p) { sheet(p); cross(p); },
        /* 11 remove files */ [](QPainter& p) { stack(p); cross(p); },
        /* 12 show difference */ [](QPainter& p) {
            sheetAt(p, {0.5, 1.5, 7, 12}); sheetAt(p, {7.5, 1.5, 7, 12});
            p.fillRect(QRectF(2, 6, 4, 2), Green); p.fillRect(QRectF(9, 9, 4, 2), Red); },
        /* 13 show history */ [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Ink, 1)); p.setBrush(Paper); p.drawEllipse(QRectF(0.5, 0.5, 14, 14));
            p.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::FlatCap)); p.drawLine(QPointF(7.5, 7.5), QPointF(7.5, 2.5));
            p.drawLine(QPointF(7.5, 7.5), QPointF(11, 10)); },
        /* 14 SourceSafe */ [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Ink, 1)); p.setBrush(QColor(0x90, 0xB8, 0xF0));
            p.drawRect(QRectF(1.5, 3, 12, 9)); p.drawEllipse(QRectF(1.5, 9.5, 12, 5));
            p.setPen(Qt::NoPen); p.drawRect(QRectF(2, 3, 11, 9.5)); p.setPen(QPen(Ink, 1));
            p.drawEllipse(QRectF(1.5, 0.5, 12, 5)); p.fillRect(QRectF(6, 7, 3, 5), Yellow.darker(110)); },
        /* 15 share */ [](QPainter& p) {
            sheetAt(p, {0.5, 0.5, 7, 9}); sheetAt(p, {7.5, 5.5, 7, 9});
            p.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::FlatCap)); p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(4, 12), QPointF(7, 12)); p.drawLine(QPointF(11, 3), QPointF(11, 5)); },
        /* 16 synchronize */ [](QPainter& p) {
            arrow(p, {1, 4.5}, {14, 4.5}, Blue); arrow(p, {14, 11.5}, {1, 11.5}, Green); },
        /* 17 get updated files */ [](QPainter& p) { stack(p); get(p); star(p); },
        /* 18 check in modified files */ [](QPainter& p) { stack(p); checkIn(p); pencil(p); },
    };
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        pictures[i](painter);
        painter.end();
        // Opaque or transparent only: a masked bitmap has no half-covered pixels.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                image.setPixel(x, y, c.alpha() >= 110 ? QColor(c.red(), c.green(), c.blue()).rgb() : 0);
            }
        image.setPixel(15, 15, 0);
        image.save(QString::asprintf("%02zu.png", i));
    }
    return 0;
}
