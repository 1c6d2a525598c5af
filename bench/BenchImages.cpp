/*
 * Builds synthetic layers at a requested size. Two of them write pixels directly, with noise from
 * a generator seeded afresh in the call, so repeated calls give the same pixels; the other two
 * draw with QPainter. Pixels written directly are opaque, so their premultiplied and plain colour
 * values are equal.
 */
#include "BenchImages.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdint>

namespace {

// xorshift32: fast, and the same sequence everywhere.
struct Noise {
    // Must start nonzero: shifts and XORs of zero give zero for ever.
    std::uint32_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

}

namespace BenchImages {

QImage photoLayer(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    Noise noise{0x9e3779b9u};
    // The last column index, so the gradient reaches its full value there; at least 1, so a layer
    // one pixel wide does not divide by zero.
    const int w = std::max(1, width - 1);
    const int h = std::max(1, height - 1);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // One draw serves all three channels, four separate bits each, giving offsets from -8
            // to 7.
            const std::uint32_t n = noise.next();
            // Gradients across the layer, plus up to ±8 steps of noise per channel.
            const int r = 40 + 170 * x / w + int(n & 15) - 8;
            const int g = 60 + 140 * y / h + int((n >> 4) & 15) - 8;
            const int b = 200 - 150 * (x + y) / (w + h) + int((n >> 8) & 15) - 8;
            row[x] = 0xff000000u | (std::uint32_t(std::clamp(r, 0, 255)) << 16)
                | (std::uint32_t(std::clamp(g, 0, 255)) << 8) | std::uint32_t(std::clamp(b, 0, 255));
        }
    }
    return image;
}

QImage flatArtLayer(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the shapes leave much of the layer uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const qreal w = width, h = height;
    painter.setBrush(QColor(220, 60, 40));
    painter.drawEllipse(QRectF(0.1 * w, 0.1 * h, 0.35 * w, 0.4 * h));
    // Alpha 160 of 255 lets the ellipse show through where the two shapes overlap.
    painter.setBrush(QColor(40, 120, 220, 160));
    painter.drawRect(QRectF(0.3 * w, 0.35 * h, 0.5 * w, 0.3 * h));
    // The outline crosses itself, and the path's default odd-even rule leaves the middle of the
    // star empty.
    QPainterPath star;
    star.moveTo(0.7 * w, 0.05 * h);
    star.lineTo(0.78 * w, 0.45 * h);
    star.lineTo(0.55 * w, 0.2 * h);
    star.lineTo(0.85 * w, 0.2 * h);
    star.lineTo(0.62 * w, 0.45 * h);
    star.closeSubpath();
    painter.setBrush(QColor(250, 200, 30));
    painter.drawPath(star);
    // The outline scales with the layer: 10 pixels at width 4000, and 2 at any width up to 800.
    painter.setPen(QPen(QColor(20, 20, 20), std::max(2.0, w / 400)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(0.05 * w, 0.6 * h, 0.4 * w, 0.3 * h), 0.03 * w, 0.03 * w);
    painter.end();
    return image;
}

QImage textLayer(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    // Lines are 18 pixels apart, so a height of 3000 takes 167 of them, the last cut off by the
    // bottom edge. Hues repeat after nine lines.
    for (int line = 0; line * 18 < height; ++line) {
        painter.setPen(QColor::fromHsv(line * 40 % 360, 200, 150));
        for (int x = 4; x < width; x += 1000)
            painter.drawText(x, 14 + line * 18, QStringLiteral("Line %1: the layers of a package are kept as small as they go").arg(line));
    }
    return image;
}

QImage patternLayer(int width, int height)
{
    QImage tile(256, 128, QImage::Format_ARGB32_Premultiplied);
    Noise noise{12345};
    const QColor bricks[] = {QColor(170, 74, 52), QColor(156, 66, 48), QColor(182, 86, 60), QColor(148, 60, 44)};
    for (int y = 0; y < tile.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
        const int course = y / 64;
        for (int x = 0; x < tile.width(); ++x) {
            // The second course moves by 64, half a brick. At x = 200, y = 70 the course is 1 and
            // shifted is 264 % 256 = 8, just past the mortar, which gives bricks[2].
            const int shifted = (x + course * 64) % 256;
            const bool mortar = y % 64 < 6 || shifted % 128 < 6;
            const QColor base = mortar ? QColor(200, 196, 188) : bricks[(course * 2 + shifted / 128) % 4];
            // One offset from -8 to 8 for all three channels, so the grain changes brightness and
            // hardly the hue.
            const int grain = int(noise.next() % 17) - 8;
            row[x] = qRgb(std::clamp(base.red() + grain, 0, 255), std::clamp(base.green() + grain, 0, 255),
                          std::clamp(base.blue() + grain, 0, 255));
        }
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The temporary painter ends with this statement, before the image is returned.
    QPainter(&image).fillRect(image.rect(), QBrush(tile));
    return image;
}

}
