#include "models/pixels/PixelCache.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/png/PngCodec.h"
#include "models/png/PngTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

using namespace PngTestSupport;

namespace {

struct Stored {
    PngData png;
    QImage expected;
};

// An edit of every row of `from`'s image to change(image), stored as the editor stores a command
// of the whole layer: its bytes made later (the rows hold well over the 4 MiB that takes).
Stored editWhole(PixelCache& pixels, const Stored& from, const std::function<QImage(const QImage&)>& change)
{
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(from.png));
    EXPECT_TRUE(edit && edit->take(0, from.expected.height()));
    if (!edit)
        return {};
    const QImage expected = change(from.expected);
    QImage& rows = edit->paintable();
    for (int y = 0; y < expected.height(); ++y)
        std::memcpy(rows.scanLine(y), expected.constScanLine(y), size_t(expected.width()) * 4);
    const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, from.png);
    return {encoded ? encoded->png : PngData(), expected};
}

QImage inverted(const QImage& image)
{
    QImage result = image.copy();
    result.invertPixels(); // the colour of opaque pixels; their alpha stays
    return result;
}

QImage mirroredAcross(const QImage& image) { return image.mirrored(true, false); }
QImage mirroredDown(const QImage& image) { return image.mirrored(false, true); }

void expectBytesOf(const Stored& stored)
{
    ASSERT_FALSE(stored.png.isEmpty());
    EXPECT_EQ(stored.png.bytes(), PngCodec::encode(stored.expected)->bytes());
}

}

// A command given again that brings back a value kept a step before (an invert or a flip given
// twice, as a held key does) is that value: no bytes are made for it and no image is held for it.
// With the background held, the values still to be made stay one however many are given.
TEST(PixelCacheRecentValues, ACommandThatBringsBackARecentValueIsThatValue)
{
    const struct {
        const char* name;
        QImage (*change)(const QImage&);
    } commands[] = {
        {"invert", inverted},
        {"flip horizontal", mirroredAcross},
        {"flip vertical", mirroredDown},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        PixelCache pixels;
        const QImage layer = randomImage(1500, 900, 61, true);
        std::vector<Stored> steps{{*pixels.encode(layer), layer}};
        pixels.holdBackground(true);
        for (int i = 1; i <= 8; ++i) {
            SCOPED_TRACE(i);
            steps.push_back(editWhole(pixels, steps.back(), command.change));
            ASSERT_FALSE(steps.back().png.isEmpty());
            EXPECT_FALSE(steps.back().png.sharesBufferWith(steps[size_t(i) - 1].png));
            if (i >= 2) {
                EXPECT_TRUE(steps.back().png.sharesBufferWith(steps[size_t(i) - 2].png));
            }
            EXPECT_EQ(pixels.pendingCount(), 1);
            EXPECT_EQ(*pixels.decode(steps.back().png), steps.back().expected);
        }
        pixels.holdBackground(false);
        pixels.waitForBackground();
        for (const Stored& step : steps)
            expectBytesOf(step);
    }
}

// A value is the edit's only when every row of it is: here the edit puts back the earlier value's
// rows it changed, and one pixel of a row it did not change still differs from that value.
TEST(PixelCacheRecentValues, AValueThatDiffersOutsideTheRowsAnEditChangedIsNotTheEdits)
{
    PixelCache pixels;
    const QImage layer = randomImage(2000, 1200, 67, true);
    const Stored first{*pixels.encode(layer), layer};
    constexpr int putBack = 1100; // rows 0 … 1099; rows 1100 … 1199 stay as they are
    const Stored second = editWhole(pixels, first, [](const QImage& image) {
        QImage result = image.copy(0, 0, image.width(), putBack);
        result.invertPixels();
        result = result.copy(0, 0, image.width(), image.height());
        for (int y = putBack; y < image.height(); ++y)
            std::memcpy(result.scanLine(y), image.constScanLine(y), size_t(image.width()) * 4);
        result.setPixel(5, 1117, qRgb(1, 2, 3));
        return result;
    });
    ASSERT_FALSE(second.png.isEmpty());
    const Stored third = editWhole(pixels, second, [&layer](const QImage& image) {
        QImage result = image.copy();
        for (int y = 0; y < putBack; ++y)
            std::memcpy(result.scanLine(y), layer.constScanLine(y), size_t(image.width()) * 4);
        return result;
    });
    ASSERT_FALSE(third.png.isEmpty());
    EXPECT_FALSE(third.png.sharesBufferWith(first.png));
    EXPECT_EQ(third.expected.pixel(5, 1117), qRgb(1, 2, 3));
    EXPECT_EQ(*pixels.decode(third.png), third.expected);
    pixels.waitForBackground();
    for (const Stored& step : {first, second, third})
        expectBytesOf(step);
}
