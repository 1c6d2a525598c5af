#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>

#include <initializer_list>

// Selection masks for the outline tests.
namespace MaskOutlineTestSupport {

// A mask whose listed pixels have the alpha, the rest transparent.
inline QImage mask(int w, int h, std::initializer_list<QPoint> opaque, int alpha = 255)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (const QPoint& p : opaque)
        image.setPixel(p, qRgba(255, 255, 255, alpha));
    return image;
}

inline QImage filled(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// A w × h mask holding an antialiased white ellipse in the rectangle.
inline QImage ellipseMask(int w, int h, const QRectF& ellipse)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(ellipse);
    return image;
}

}
