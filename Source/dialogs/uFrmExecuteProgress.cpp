#include "uFrmExecuteProgress.h"

#include "ui_uFrmExecuteProgress.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

// ---------------------------------------------------------------- TAnimate

TAnimate::TAnimate(QWidget* Owner)
    : QWidget(Owner)
{
    setFixedSize(sizeHint());
}

void TAnimate::SetActive(bool Active)
{
    if (Active)
        FTimer.start(FrameInterval, this);
    else
        FTimer.stop();
}

void TAnimate::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() != FTimer.timerId())
        return QWidget::timerEvent(Event);
    FFrame = FFrame >= StopFrame ? 0 : FFrame + 1;
    update();
}

namespace {

void drawFolder(QPainter& painter, const QRectF& box, bool open)
{
    const QColor back(0xC8, 0x9A, 0x2E);
    const QColor front(0xF2, 0xC9, 0x4C);
    painter.setPen(QPen(QColor(0x7A, 0x5A, 0x10), 1));
    painter.setBrush(back);
    QPainterPath tab;
    tab.moveTo(box.left(), box.top() + 6);
    tab.lineTo(box.left() + 4, box.top());
    tab.lineTo(box.left() + 18, box.top());
    tab.lineTo(box.left() + 22, box.top() + 6);
    tab.lineTo(box.right(), box.top() + 6);
    tab.lineTo(box.right(), box.bottom());
    tab.lineTo(box.left(), box.bottom());
    tab.closeSubpath();
    painter.drawPath(tab);
    painter.setBrush(front);
    const qreal lift = open ? 8 : 0;
    QPolygonF lid;
    lid << QPointF(box.left() + lift, box.top() + 12) << QPointF(box.right() + lift / 2, box.top() + 12)
        << QPointF(box.right(), box.bottom()) << QPointF(box.left(), box.bottom());
    painter.drawPolygon(lid);
}

void drawSheet(QPainter& painter, const QPointF& centre, qreal turn)
{
    painter.save();
    painter.translate(centre);
    painter.rotate(turn);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(-7, -9, 14, 18));
    painter.setPen(QColor(0x4A, 0x6F, 0xB5));
    for (int line = 0; line < 4; ++line)
        painter.drawLine(QPointF(-4, -5 + line * 4), QPointF(4, -5 + line * 4));
    painter.restore();
}

} // namespace

void TAnimate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF from(16, 20, 44, 34);
    const QRectF to(width() - 60, 20, 44, 34);
    drawFolder(painter, from, true);
    drawFolder(painter, to, true);
    // One sheet per cycle, along an arc from folder to folder.
    const qreal t = StopFrame > 0 ? qreal(FFrame) / StopFrame : 0;
    const qreal x = from.center().x() + (to.center().x() - from.center().x()) * t;
    const qreal y = from.top() + 4 - 4 * 22 * t * (1 - t);
    drawSheet(painter, QPointF(x, y), 360 * t);
}

// ---------------------------------------------------------------- TFrmExecuteProgress

TFrmExecuteProgress::TFrmExecuteProgress(QWidget* Owner)
    : TFrmQVNProgress(Owner)
    , ui(std::make_unique<Ui::TFrmExecuteProgress>())
{
    ui->setupUi(this);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
    aniCopying = ui->aniCopying;
    lblCurrentFile = ui->lblCurrentFile;
    AttachControls(ui->btnCancel, ui->pbProgress);
    FormCreate();
}

TFrmExecuteProgress::~TFrmExecuteProgress() = default;

void TFrmExecuteProgress::FormCreate() { pbProgress->setValue(0); }

void TFrmExecuteProgress::SetTitle(const QString& Text) { setWindowTitle(Text); }

void TFrmExecuteProgress::SetMax(int N) { pbProgress->setMaximum(N); }

void TFrmExecuteProgress::ResetProgress() { pbProgress->setValue(0); }

void TFrmExecuteProgress::SetCurrentFile(const QString& FileName)
{
    lblCurrentFile->setForegroundRole(QPalette::WindowText);
    lblCurrentFile->setText(ShortenPath(FileName, lblCurrentFile->fontMetrics(), lblCurrentFile->width()));
}

void TFrmExecuteProgress::StartAnimation() { aniCopying->SetActive(true); }

void TFrmExecuteProgress::StopAnimation() { aniCopying->SetActive(false); }

void TFrmExecuteProgress::BeginProgress()
{
    TFrmQVNProgress::BeginProgress();
    StartAnimation();
}

void TFrmExecuteProgress::EndProgress()
{
    StopAnimation();
    TFrmQVNProgress::EndProgress();
}

QString TFrmExecuteProgress::ShortenPath(const QString& FileName, const QFontMetrics& Metrics, int Width)
{
    const auto fits = [&](const QString& text) { return Metrics.horizontalAdvance(text) <= Width; };
    if (fits(FileName))
        return FileName;
    const QString ellipsis = QStringLiteral("...");
    const QStringList parts = FileName.split(QLatin1Char('/'));
    // parts: a leading "" for an absolute path, the folders, the name.
    const int firstFolder = parts.value(0).isEmpty() ? 1 : 0;
    const QString head = parts.mid(0, firstFolder + 1).join(QLatin1Char('/'));
    for (int from = firstFolder + 2; from < parts.size(); ++from) {
        const QString candidate = head + QLatin1Char('/') + ellipsis + QLatin1Char('/') + parts.mid(from).join(QLatin1Char('/'));
        if (fits(candidate))
            return candidate;
    }
    const QString nameOnly = ellipsis + QLatin1Char('/') + parts.last();
    return fits(nameOnly) ? nameOnly : Metrics.elidedText(nameOnly, Qt::ElideMiddle, Width);
}
