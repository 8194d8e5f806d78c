#pragma once
// Where a button paints its picture: the button grabbed with and without it, compared.

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRect>

namespace testenv
{

// The bounds of the pixels that change when the button loses its picture; a caption
// that moves with the picture counts too.
inline QRect PaintedPicture(QAbstractButton* button)
{
    const QImage with = button->grab().toImage();
    const QIcon picture = button->icon();
    button->setIcon(QIcon());
    const QImage without = button->grab().toImage();
    button->setIcon(picture);
    QRect bounds;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The bounds of a picture's clearly visible pixels when drawn at size.
inline QRect VisiblePart(const QIcon& picture, QSize size)
{
    const QImage image = picture.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace testenv
