#include "ImageList.h"

#include <QImage>

namespace vcl {

QColor colorFromWindows(unsigned value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

unsigned windowsColor(const QColor& color)
{
    return static_cast<unsigned>(color.red()) | static_cast<unsigned>(color.green()) << 8 |
           static_cast<unsigned>(color.blue()) << 16;
}

ImageList::ImageList(QObject* owner, int width, int height) : QObject(owner), m_width(width), m_height(height) {}

int ImageList::Add(const QPixmap& image)
{
    QPixmap sized = image;
    if (!sized.isNull() && sized.size() != QSize(m_width, m_height))
        sized = sized.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.append(sized);
    emit changed();
    return Count() - 1;
}

int ImageList::AddMasked(const QPixmap& image, unsigned maskColor)
{
    QImage pixels = image.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = colorFromWindows(maskColor).rgb() & 0xFFFFFF;
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if ((line[x] & 0xFFFFFF) == mask)
                line[x] = 0;
    }
    return Add(QPixmap::fromImage(pixels));
}

QPixmap ImageList::GetBitmap(int index) const { return m_images.value(index); }

QIcon ImageList::Icon(int index) const
{
    const QPixmap image = GetBitmap(index);
    return image.isNull() ? QIcon() : QIcon(image);
}

void ImageList::Clear()
{
    m_images.clear();
    emit changed();
}

} // namespace vcl
