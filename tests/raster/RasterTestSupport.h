/*
 * Builds test images and layers and reads pixels back for comparison. Images go into a layer as
 * PNG data through the codec and come out again by decoding, so a layer's expected values are
 * checked after a full encode and decode. Pixel checks convert to premultiplied ARGB first, so one
 * set of expected values serves bitmaps of different formats.
 */
#pragma once

#include "models/PaintProject.h"
#include "models/png/PngCodec.h"

#include <QColor>
#include <QImage>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// Small pixel helpers for the raster engine's tests. Expected values are written as
// premultiplied (red, green, blue, alpha) in 0...255, the way the bitmaps hold them.
namespace RasterTest {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// The point must lie inside the image, since the row is indexed without a bounds check.
inline Rgba at(const QImage& image, int x, int y)
{
    const QImage img = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb p = reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
    return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

// The tolerance is inclusive and applies to each channel separately: with 1, a red of 127 matches
// 128, but 126 does not.
inline bool near(const Rgba& a, const Rgba& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance
        && std::abs(a.a - b.a) <= tolerance;
}

// x, y and expected are evaluated again when the check fails, so pass expressions without side
// effects. A braced Rgba with commas would be split into several macro arguments; use a named
// value or parentheses.
#define EXPECT_PIXEL_NEAR(image, x, y, expected, tolerance)                                                       \
    do {                                                                                                           \
        const RasterTest::Rgba actual_ = RasterTest::at((image), (x), (y));                                        \
        EXPECT_TRUE(RasterTest::near(actual_, (expected), (tolerance)))                                            \
            << "pixel (" << (x) << ", " << (y) << ") is " << actual_ << ", expected " << (expected);               \
    } while (0)

inline constexpr Rgba transparent{0, 0, 0, 0};
inline constexpr Rgba red{255, 0, 0, 255};
inline constexpr Rgba green{0, 255, 0, 255};
inline constexpr Rgba blue{0, 0, 255, 255};
inline constexpr Rgba white{255, 255, 255, 255};
inline constexpr Rgba black{0, 0, 0, 255};

// Takes a straight colour and stores it premultiplied: QColor(255, 0, 0, 128) reads back as (128,
// 0, 0, 128).
inline QImage filled(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// An image whose pixel (x, y) is colour(x, y).
inline QImage generated(int width, int height, const std::function<QColor(int, int)>& colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, colour(x, y));
    return image;
}

inline PngData png(const QImage& image)
{
    std::optional<PngData> data = PngCodec::encode(image);
    EXPECT_TRUE(data.has_value());
    // A failed encode marks the test as failed but does not stop it; the caller goes on with
    // default-constructed data.
    return data.value_or(PngData());
}

inline PaintLayer layer(std::optional<QImage> image, double opacity = 1)
{
    PaintLayer l;
    l.id = QUuid::createUuid();
    l.name = "Layer";
    l.opacity = opacity;
    if (image)
        l.bitmapPNGData = png(*image);
    return l;
}

inline PaintLayer undecodableLayer()
{
    PaintLayer l = layer(std::nullopt);
    // The eight-byte PNG signature followed by ten bytes of text: it starts like a PNG but has no
    // valid chunks.
    l.bitmapPNGData = PngData(QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    return l;
}

// The layer's stored pixels, decoded; a null image when it has none.
inline QImage pixels(const PaintLayer& l)
{
    if (!l.bitmapPNGData)
        return QImage();
    // Data that fails to decode also gives a null image, so a test cannot tell it from a layer
    // without a bitmap here.
    return PngCodec::decode(*l.bitmapPNGData).value_or(QImage());
}

}
