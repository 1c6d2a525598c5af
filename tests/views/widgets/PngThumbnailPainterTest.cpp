/*
 * Compares the thumbnails of the project tab and the layer row with a reference made by Qt's
 * smooth scaling. A finely detailed picture is encoded as PNG and drawn by the thumbnail code, the
 * reference is drawn into the same rectangle on an equal white surface, and the two are compared
 * channel by channel within set limits.
 */
#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "views/editor/ProjectThumbnail.h"
#include "views/panels/LayerThumbnail.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// Detail finer than any thumbnail: a one-pixel checkerboard on the left (grey from afar),
// gradients on the right.
QImage finePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? ((x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                                               : qRgb(255 * x / width, 255 * y / height, 90));
    return image;
}

// The largest gap catches single wrong pixels, and the mean catches a slight shift spread over the
// whole picture.
struct Difference {
    int largest = 0;
    double mean = 0;
};

// Channel by channel, over the pixels of `area`.
Difference difference(const QImage& a, const QImage& b, const QRect& area)
{
    Difference d;
    long long total = 0;
    int count = 0;
    // QRect's bottom and right are the last row and column inside it, hence the inclusive loops.
    // The area must lie within both images.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int c : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) {
                d.largest = std::max(d.largest, c);
                total += c;
                ++count;
            }
        }
    }
    // The count is per channel, three for each pixel. An empty area leaves it at zero, and the
    // lower limit of 1 then gives a mean of 0 in place of a division by zero.
    d.mean = double(total) / std::max(1, count);
    return d;
}

// Each thumbnail drawn at one and at two device pixels per point looks like the picture scaled
// down at full quality (area-averaged) and drawn in the same place over white.
TEST(PngThumbnailPainterTest, ThumbnailsLookLikeAFullQualityDownscale)
{
    PixelCache pixels;
    // With 2000 columns on a frame 44 points wide, more than twenty picture pixels fall on each
    // thumbnail pixel even at double scale. Picking single ones would turn the checkerboard black
    // or white where averaging gives grey.
    const QImage picture = finePicture(2000, 1500);
    const PngData png = *PngCodec::encode(picture);
    struct Case {
        const char* name;
        QSize surface;
        QRectF imageRect;
        std::function<void(QPainter&)> draw;
    };
    PaintProject project;
    project.canvasWidth = 2000;
    project.canvasHeight = 1500;
    project.layers = {PaintLayer{QUuid::createUuid(), QStringLiteral("Photo"), true, false, 1, png}};
    // Refers into the project's layer list, and the draw functions below keep using it, so the
    // list must not change after this.
    const PaintLayer& layer = project.layers.front();
    const Case cases[] = {
        {"project tab", QSize(ProjectThumbnail::frameWidth, ProjectThumbnail::frameHeight),
         ProjectThumbnail::fittedRect(QSizeF(44, 30), 2000, 1500),
         [&](QPainter& p) { ProjectThumbnail::draw(pixels, p, QSizeF(44, 30), project); }},
        {"layer row", QSize(LayerThumbnail::frameWidth, LayerThumbnail::frameHeight),
         LayerThumbnail::imageRect(QSizeF(38, 26), 2000, 1500),
         [&](QPainter& p) {
             LayerThumbnail::draw(pixels, p, QSizeF(38, 26), layer, 2000, 1500, Qt::transparent, Qt::transparent);
         }},
    };
    for (const Case& c : cases) {
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << scale << "x");
            QImage drawn(c.surface * scale, QImage::Format_ARGB32_Premultiplied);
            drawn.setDevicePixelRatio(scale);
            drawn.fill(Qt::white);
            {
                // The inner block ends the painter before the image is read for the comparison.
                QPainter painter(&drawn);
                c.draw(painter);
            }
            QImage expected(c.surface * scale, QImage::Format_ARGB32_Premultiplied);
            expected.setDevicePixelRatio(scale);
            expected.fill(Qt::white);
            {
                QPainter painter(&expected);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // The picture is scaled to device pixels, not points: a rectangle 40 points wide
                // takes a picture 80 wide at double scale. Scaling to points would leave the
                // painter to enlarge it again and blur the reference.
                const QSizeF device = c.imageRect.size() * scale;
                painter.drawImage(c.imageRect, picture.scaled(QSize(qRound(device.width()), qRound(device.height())),
                                                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
            // The inside of the picture: its edge pixels are shared with the white around it.
            const QRect inside = QRectF(c.imageRect.topLeft() * scale, c.imageRect.size() * scale)
                                     .toAlignedRect()
                                     .adjusted(1, 1, -1, -1);
            const Difference d = difference(drawn, expected, inside);
            EXPECT_LE(d.largest, 12);
            EXPECT_LE(d.mean, 2.0);
        }
    }
}

}
