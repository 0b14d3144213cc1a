#pragma once
// Image lists of 16x16 pictures. A masked add makes every pixel of the mask
// colour transparent. Colours given as unsigned are Windows colour values
// (0x00BBGGRR).
#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>

namespace vcl {

QColor colorFromWindows(unsigned value);
unsigned windowsColor(const QColor& color);

class ImageList : public QObject {
    Q_OBJECT
public:
    explicit ImageList(QObject* owner = nullptr, int width = 16, int height = 16);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return static_cast<int>(m_images.size()); }

    // Adds the picture (scaled to the list's size when it differs); its index.
    int Add(const QPixmap& image);
    int AddMasked(const QPixmap& image, unsigned maskColor);
    // The picture at the index (null pixmap when out of range).
    QPixmap GetBitmap(int index) const;
    QIcon Icon(int index) const;
    void Clear();

signals:
    void changed();

private:
    int m_width;
    int m_height;
    QList<QPixmap> m_images;
};

} // namespace vcl
