// Draws the shared image list's 16x16 pictures (00.png .. 28.png) into the
// current folder. Build and run by hand when a picture changes:
//   g++ -std=c++20 -fPIC draw-images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-images
//   QT_QPA_PLATFORM=offscreen /tmp/draw-images
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <vector>

namespace {

const QColor Ink(0x30, 0x30, 0x30);
const QColor Paper(0xFF, 0xFF, 0xFF);
const QColor Green(0x2E, 0x9E, 0x3A);
const QColor Red(0xD0, 0x30, 0x28);
const QColor Blue(0x2F, 0x6B, 0xC8);
const QColor Yellow(0xF2, 0xC9, 0x4C);
const QColor Brown(0xB0, 0x82, 0x22);
const QColor Grey(0x90, 0x90, 0x90);

void sheet(QPainter& p, QColor fill = Paper)
{
    QPainterPath path;
    path.moveTo(3.5, 1.5);
    path.lineTo(10.5, 1.5);
    path.lineTo(13.5, 4.5);
    path.lineTo(13.5, 14.5);
    path.lineTo(3.5, 14.5);
    path.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
}

void lines(QPainter& p)
{
    p.setPen(QPen(Grey, 1));
    for (int y = 6; y <= 12; y += 2)
        p.drawLine(QPointF(5.5, y + 0.5), QPointF(11.5, y + 0.5));
}

void arrow(QPainter& p, QPointF from, QPointF to, QColor colour)
{
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::hypot((to - from).x(), (to - from).y());
    const QPointF n(-d.y(), d.x());
    QPolygonF head;
    head << to + d * 2 << to - d * 2 + n * 3 << to - d * 2 - n * 3;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

void check(QPainter& p, QColor colour)
{
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{{7, 10}, {9.5, 13}, {14.5, 6}});
}

void folder(QPainter& p, bool open)
{
    p.setPen(QPen(QColor(0x7A, 0x5A, 0x10), 1));
    p.setBrush(Brown);
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(7.5, 5.5);
    back.lineTo(14.5, 5.5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(Yellow);
    if (open)
        p.drawPolygon(QPolygonF{{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}});
    else
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void triangle(QPainter& p, bool up)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Grey.darker(130));
    p.drawPolygon(up ? QPolygonF{{8, 4}, {13, 11}, {3, 11}} : QPolygonF{{3, 5}, {13, 5}, {8, 12}});
}

void letter(QPainter& p, const QString& text, QColor colour)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

void disc(QPainter& p, QColor colour, QRectF box = {1.5, 1.5, 13, 13})
{
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(box);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    using Draw = std::function<void(QPainter&)>;
    const std::vector<Draw> pictures = {
        /* 00 get latest */ [](QPainter& p) { sheet(p); lines(p); arrow(p, {8, 1}, {8, 10}, Green); },
        /* 01 check out */ [](QPainter& p) { sheet(p); lines(p); check(p, Red); },
        /* 02 to-do comment */ [](QPainter& p) {
            sheet(p, QColor(0xFF, 0xF6, 0xB0)); lines(p);
            p.setPen(QPen(Blue, 2)); p.drawLine(QPointF(6, 13), QPointF(14, 5)); },
        /* 03 check in */ [](QPainter& p) { sheet(p); lines(p); arrow(p, {8, 14}, {8, 5}, Blue); },
        /* 04 undo check out */ [](QPainter& p) {
            sheet(p); p.setPen(QPen(Red, 2)); p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(4, 5, 8, 7), 0, 200 * 16); arrow(p, {5, 9}, {4.5, 11}, Red); },
        /* 05 add */ [](QPainter& p) { sheet(p); p.setPen(QPen(Green, 2.5)); p.drawLine(8, 6, 8, 13); p.drawLine(5, 9.5, 11, 9.5); },
        /* 06 remove */ [](QPainter& p) { sheet(p); p.setPen(QPen(Red, 2.2)); p.drawLine(5, 6, 12, 13); p.drawLine(12, 6, 5, 13); },
        /* 07 differences */ [](QPainter& p) {
            p.setPen(QPen(Ink, 1)); p.setBrush(Paper); p.drawRect(QRectF(1.5, 2.5, 7, 10)); p.drawRect(QRectF(7.5, 4.5, 7, 10));
            p.fillRect(QRectF(9, 8, 4, 2), Red); p.fillRect(QRectF(3, 6, 4, 2), Green); },
        /* 08 history */ [](QPainter& p) {
            disc(p, Paper); p.setPen(QPen(Ink, 1.5)); p.drawLine(QPointF(8, 8), QPointF(8, 4)); p.drawLine(QPointF(8, 8), QPointF(11, 10)); },
        /* 09 explorer */ [](QPainter& p) {
            folder(p, false); p.setPen(QPen(Ink, 1)); p.drawLine(QPointF(4.5, 13.5), QPointF(4.5, 15.5)); },
        /* 10 options */ [](QPainter& p) {
            disc(p, Grey); disc(p, Paper, {5, 5, 6, 6});
            p.setPen(QPen(Grey.darker(150), 2)); for (int a = 0; a < 8; ++a) { p.save(); p.translate(8, 8); p.rotate(a * 45); p.drawLine(0, 6, 0, 8); p.restore(); } },
        /* 11 refresh */ [](QPainter& p) {
            p.setPen(QPen(Green, 2)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 280 * 16); arrow(p, {12, 4}, {13, 7}, Green); },
        /* 12 synchronize */ [](QPainter& p) { arrow(p, {2, 5}, {13, 5}, Blue); arrow(p, {14, 11}, {3, 11}, Green); },
        /* 13 label */ [](QPainter& p) {
            p.setPen(QPen(Ink, 1)); p.setBrush(Yellow); p.drawPolygon(QPolygonF{{1.5, 8}, {6, 3.5}, {14.5, 3.5}, {14.5, 12.5}, {6, 12.5}});
            disc(p, Paper, {4, 6.5, 3, 3}); },
        /* 14 share */ [](QPainter& p) {
            p.setPen(QPen(Blue, 2)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(1.5, 5.5, 8, 5), 2.5, 2.5); p.drawRoundedRect(QRectF(6.5, 5.5, 8, 5), 2.5, 2.5); },
        /* 15 help */ [](QPainter& p) { disc(p, Blue); letter(p, QStringLiteral("?"), Paper); },
        /* 16 open from SourceSafe */ [](QPainter& p) { folder(p, true); arrow(p, {11, 1}, {11, 7}, Green); },
        /* 17 connect */ [](QPainter& p) {
            p.setPen(QPen(Ink, 1)); p.setBrush(Grey); p.drawRect(QRectF(2.5, 5.5, 6, 5));
            p.setPen(QPen(Ink, 1.5)); p.drawLine(QPointF(9, 6.5), QPointF(14, 6.5)); p.drawLine(QPointF(9, 9.5), QPointF(14, 9.5)); },
        /* 18 web */ [](QPainter& p) {
            disc(p, QColor(0x6F, 0xB0, 0xE8)); p.setPen(QPen(Blue.darker(130), 1)); p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(5, 1.5, 6, 13)); p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8)); },
        /* 19 tip */ [](QPainter& p) {
            disc(p, QColor(0xFF, 0xE8, 0x60), {3.5, 1.5, 9, 9}); p.fillRect(QRectF(6, 11, 4, 3), Grey); },
        /* 20 not checked out */ [](QPainter& p) { sheet(p); lines(p); },
        /* 21 checked out by another user */ [](QPainter& p) { sheet(p, QColor(0xDD, 0xDD, 0xDD)); lines(p); check(p, Red); },
        /* 22 checked out to me */ [](QPainter& p) { sheet(p); lines(p); check(p, Green); },
        /* 23 not under SourceSafe control */ [](QPainter& p) {
            QPen dashed(Grey, 1, Qt::DotLine); p.setPen(dashed); p.setBrush(Qt::NoBrush); p.drawRect(QRectF(3.5, 1.5, 10, 13));
            letter(p, QStringLiteral("?"), Grey.darker(130)); },
        /* 24 sorted descending */ [](QPainter& p) { triangle(p, false); },
        /* 25 sorted ascending */ [](QPainter& p) { triangle(p, true); },
        /* 26 project folder */ [](QPainter& p) { folder(p, false); },
        /* 27 project folder open */ [](QPainter& p) { folder(p, true); },
        /* 28 database */ [](QPainter& p) {
            p.setPen(QPen(Ink, 1)); p.setBrush(QColor(0xA8, 0xC8, 0xF0)); p.drawRect(QRectF(2.5, 4, 11, 8));
            p.drawEllipse(QRectF(2.5, 9.5, 11, 5)); p.setPen(Qt::NoPen); p.drawRect(QRectF(3, 4, 10, 8)); p.setPen(QPen(Ink, 1));
            p.drawLine(QPointF(2.5, 4), QPointF(2.5, 12)); p.drawLine(QPointF(13.5, 4), QPointF(13.5, 12)); p.drawEllipse(QRectF(2.5, 1.5, 11, 5)); },
    };
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        pictures[i](painter);
        painter.end();
        image.save(QString::asprintf("%02zu.png", i));
    }
    return 0;
}
