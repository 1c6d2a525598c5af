/*
 * Checks the kernels that invert, mirror, crop and clear premultiplied ARGB32 images, expecting
 * exact pixel values. Some expected values are worked out by hand, some are drawn as letter grids
 * through kPixels, and others come from Qt's own painting. invertedColors, mirroredImage and
 * croppedPixels return their result, while invertColors, mirrorSelectedPixels and clearPixels
 * change the image they are given within an area. A mask or weight image has the size of that
 * area, not of the image, and a null pointer selects the whole area.
 */
#include "raster/PixelKernels.h"

#include "RasterTestImages.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <string>
#include <vector>

using namespace RasterKernels;
using RasterTestImages::fromRows;
using RasterTestImages::pixelAt;

namespace {

// No channel value occurs twice among the letters, so a misplaced pixel or a swapped channel shows
// up as a mismatch. The dot is full transparency, which in premultiplied form is 0 in every
// channel.
const RasterTestImages::Legend kPixels = {
    {'a', qRgba(10, 20, 30, 255)},
    {'b', qRgba(40, 50, 60, 255)},
    {'c', qRgba(70, 80, 90, 255)},
    {'d', qRgba(100, 110, 120, 255)},
    {'e', qRgba(130, 140, 150, 255)},
    {'f', qRgba(160, 170, 180, 255)},
    {'.', 0},
};

}

// In premultiplied form a channel c inverts to alpha - c, not 255 - c. With alpha 128, the
// channels 0, 64, 100 become 128, 64, 28, and no channel can exceed alpha. A transparent pixel
// stays 0.
TEST(PixelKernels, InversionOfPremultipliedPixelsKeepsAlpha)
{
    struct Case {
        QRgb pixel;
        QRgb inverted;
    };
    const Case cases[] = {
        {qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 255)},
        {qRgba(128, 128, 128, 128), qRgba(0, 0, 0, 128)},
        {qRgba(0, 64, 100, 128), qRgba(128, 64, 28, 128)},
        {qRgba(10, 20, 30, 255), qRgba(245, 235, 225, 255)},
        {0, 0},
    };
    QImage image(int(std::size(cases)), 1, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < int(std::size(cases)); ++i)
        reinterpret_cast<uint32_t*>(image.scanLine(0))[i] = cases[i].pixel;
    // Wider than one vector lane, so both the wide and the tail path run.
    const QImage wide = image.scaled(image.width() * 3, 1);

    const std::optional<QImage> inverted = invertedColors(wide);
    ASSERT_TRUE(inverted);
    // The default scaling repeats the nearest pixel, so each case fills three neighbours: pixels 0
    // to 2 belong to case 0, and 12 to 14 to case 4.
    for (int x = 0; x < wide.width(); ++x)
        EXPECT_EQ(pixelAt(*inverted, x, 0), cases[x / 3].inverted) << "pixel " << x;

    QImage inPlace = image;
    ASSERT_TRUE(invertColors(inPlace, inPlace.rect(), nullptr));
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(pixelAt(inPlace, i, 0), cases[i].inverted);
}

// The result tells whether anything changed: invertedColors gives an empty optional and
// invertColors gives false, both for transparent pixels and for weights of zero.
TEST(PixelKernels, InversionOfNothingVisibleReportsNoChange)
{
    const QImage clear = RasterTestImages::filled(9, 3, 0);
    EXPECT_FALSE(invertedColors(clear));
    QImage image = fromRows({"ab", ".."}, kPixels);
    const QImage before = image;
    EXPECT_FALSE(invertColors(image, QRect(0, 1, 2, 1), nullptr)) << "area holds only transparency";
    QImage zeroWeights = RasterTestImages::filled(2, 1, 0);
    EXPECT_FALSE(invertColors(image, QRect(0, 0, 2, 1), &zeroWeights)) << "weights select nothing";
    EXPECT_EQ(image, before);
}

TEST(PixelKernels, PartialWeightMovesColourPartWay)
{
    // Weight 128 moves opaque white (255) toward black (0): round(255 − 128) = 127.
    QImage image = RasterTestImages::filled(3, 1, qRgba(255, 255, 255, 255));
    QImage weights(2, 1, QImage::Format_ARGB32_Premultiplied);
    reinterpret_cast<uint32_t*>(weights.scanLine(0))[0] = qRgba(128, 128, 128, 128);
    reinterpret_cast<uint32_t*>(weights.scanLine(0))[1] = qRgba(255, 255, 255, 255);
    // The area starts at column 1, so weight 0 applies to image pixel 1 and weight 1 to image
    // pixel 2.
    ASSERT_TRUE(invertColors(image, QRect(1, 0, 2, 1), &weights));
    EXPECT_EQ(pixelAt(image, 0, 0), qRgba(255, 255, 255, 255)) << "outside the area";
    EXPECT_EQ(pixelAt(image, 1, 0), qRgba(127, 127, 127, 255));
    EXPECT_EQ(pixelAt(image, 2, 0), qRgba(0, 0, 0, 255));
}

TEST(PixelKernels, MirroringWholeImages)
{
    const QImage image = fromRows({"abc", "def"}, kPixels);
    // True swaps left and right, false swaps top and bottom.
    EXPECT_EQ(mirroredImage(image, true), fromRows({"cba", "fed"}, kPixels));
    EXPECT_EQ(mirroredImage(image, false), fromRows({"def", "abc"}, kPixels));
    EXPECT_EQ(mirroredImage(mirroredImage(image, true), true), image);

    // Rows wider than one vector of pixels.
    const std::string row = "abcdefabcfed";
    // The halves abcdef and abcfed differ and the row is no palindrome, so vectors that are
    // reversed inside but stored in the wrong place are noticed.
    std::string reversed(row.rbegin(), row.rend());
    EXPECT_EQ(mirroredImage(fromRows({row, row}, kPixels), true), fromRows({reversed, reversed}, kPixels));
}

TEST(PixelKernels, MirroringAnAreaLeavesTheRestAlone)
{
    QImage image = fromRows({"abcd", "bcde", "cdef"}, kPixels);
    // Only columns 1 to 3 of the first two rows turn round: in "abcd" the a stays and bcd becomes
    // dcb.
    mirrorSelectedPixels(image, QRect(1, 0, 3, 2), nullptr, true);
    EXPECT_EQ(image, fromRows({"adcb", "bedc", "cdef"}, kPixels));
    // This works on the result of the first mirror. In columns 0 and 1, "be" of row 1 and "cd" of
    // row 2 change places, which gives "cddc" and "beef".
    mirrorSelectedPixels(image, QRect(0, 1, 2, 2), nullptr, false);
    EXPECT_EQ(image, fromRows({"adcb", "cddc", "beef"}, kPixels));
}

// An edit paints through an image over memory it holds itself, and reads that memory back: every
// pixel of a mirror must land there, the whole image and a part of it alike, masked or not, at a
// small size and at one whose rows are wider than a vector and odd in number.
TEST(PixelKernels, MirroringWritesThroughTheImagesOwnMemory)
{
    struct Case {
        const char* name;
        QSize size;
        bool wholeImage;
        bool masked;
    };
    // With an odd width and height, 1201 by 901, the middle column or row is its own mirror image
    // and must survive in place.
    const Case cases[] = {
        {"the whole image", QSize(64, 48), true, false},
        {"the whole of a larger image", QSize(1201, 901), true, false},
        {"a part of the image", QSize(64, 48), false, false},
        {"the whole image through a mask selecting all of it", QSize(64, 48), true, true},
    };
    for (const Case& c : cases) {
        for (const bool horizontal : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (horizontal ? ", left to right" : ", top to bottom"));
            const int width = c.size.width();
            const int height = c.size.height();
            std::vector<uint32_t> memory(size_t(width) * size_t(height));
            for (size_t i = 0; i < memory.size(); ++i)
                memory[i] = qRgba(int(i % 251), int(i / 7 % 253), int(i / 131 % 255), 255);
            // The image only borrows this memory, so the vector must outlive it and must not be
            // resized.
            QImage image(reinterpret_cast<uchar*>(memory.data()), width, height, width * 4,
                         QImage::Format_ARGB32_Premultiplied);
            // This has to be a deep copy. A plain assignment would share the pixels, and the first
            // write to image would then detach it onto new memory, away from the vector.
            const QImage before = image.copy();
            const QRect area = c.wholeImage ? image.rect() : QRect(5, 3, 30, 21);
            QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
            // Fully white selects every pixel, so the masked path must give the same picture as
            // the unmasked one.
            mask.fill(Qt::white);

            mirrorSelectedPixels(image, area, c.masked ? &mask : nullptr, horizontal);

            // constBits() never detaches, so the comparison itself cannot move the image to other
            // memory.
            EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(memory.data()))
                << "the image still paints on the memory it was given";
            QImage expected = before.copy();
            // Exactly one of the two flags passed to mirrored() is true. The pixels are all
            // opaque, so drawing them over the copy simply replaces what was there.
            QPainter(&expected).drawImage(area.topLeft(), before.copy(area).mirrored(horizontal, !horizontal));
            // A second view straight onto the vector, so the check reads what landed in memory and
            // not what image may hold elsewhere.
            const QImage written(reinterpret_cast<const uchar*>(memory.data()), width, height, width * 4,
                                 QImage::Format_ARGB32_Premultiplied);
            EXPECT_TRUE(written == expected) << "the memory holds the mirrored pixels";
        }
    }
}

TEST(PixelKernels, MirroringThroughAMaskMovesOnlyTheSelectedShape)
{
    // Selected: the first pixel. Cut out it leaves a hole; mirrored it covers the last pixel;
    // the unselected middle stays.
    QImage image = fromRows({"abc"}, kPixels);
    // The hole appears at column 0 and the cut pixel lands at column 2, so the shape travels
    // across the whole area and is not mirrored within its own bounds.
    const QImage mask = fromRows({"W.."}, {{'W', qRgba(255, 255, 255, 255)}, {'.', 0}});
    mirrorSelectedPixels(image, QRect(0, 0, 3, 1), &mask, true);
    EXPECT_EQ(image, fromRows({".ba"}, kPixels));
}

TEST(PixelKernels, CropAndClearFollowTheMaskCoverage)
{
    const QImage image = RasterTestImages::filled(4, 3, qRgba(200, 100, 50, 255));
    QImage mask(2, 1, QImage::Format_ARGB32_Premultiplied);
    reinterpret_cast<uint32_t*>(mask.scanLine(0))[0] = qRgba(128, 128, 128, 128);
    reinterpret_cast<uint32_t*>(mask.scanLine(0))[1] = 0;

    const QImage cropped = croppedPixels(image, QRect(1, 1, 2, 1), &mask);
    ASSERT_EQ(cropped.size(), QSize(2, 1));
    EXPECT_EQ(pixelAt(cropped, 0, 0), qRgba(100, 50, 25, 128)); // each channel × 128 / 255
    EXPECT_EQ(pixelAt(cropped, 1, 0), 0u);
    EXPECT_EQ(croppedPixels(image, QRect(1, 1, 2, 1), nullptr), RasterTestImages::filled(2, 1, qRgba(200, 100, 50, 255)));
    // The whole image unmasked is the image itself, shared (no copy of a large layer), and a
    // change of either leaves the other as it was.
    QImage whole = croppedPixels(image, image.rect(), nullptr);
    // Equal cache keys mean that both images refer to the same pixel data.
    EXPECT_EQ(whole.cacheKey(), image.cacheKey());
    // A deep copy, because an image that shared the pixels would change along with them and hide a
    // write that leaked through.
    const QImage kept = image.copy();
    whole.setPixel(0, 0, 0);
    EXPECT_EQ(image, kept);

    QImage cleared = image;
    // Clearing keeps what cropping through the same mask leaves behind: alpha 128 was cut out
    // above and 127 remains here, together 255. The second mask pixel is 0, so its image pixel
    // stays whole.
    clearPixels(cleared, QRect(1, 1, 2, 1), &mask);
    EXPECT_EQ(pixelAt(cleared, 1, 1), qRgba(100, 50, 25, 127)); // each channel × 127 / 255
    EXPECT_EQ(pixelAt(cleared, 2, 1), qRgba(200, 100, 50, 255));
    EXPECT_EQ(pixelAt(cleared, 1, 0), qRgba(200, 100, 50, 255));

    QImage wiped = image;
    // Without a mask the area is cleared completely, and the pixel just right of it must not be
    // touched.
    clearPixels(wiped, QRect(1, 1, 2, 1), nullptr);
    EXPECT_EQ(pixelAt(wiped, 1, 1), 0u);
    EXPECT_EQ(pixelAt(wiped, 2, 1), 0u);
    EXPECT_EQ(pixelAt(wiped, 3, 1), qRgba(200, 100, 50, 255));
}

TEST(PixelKernels, MaskedCompositingMatchesQPainter)
{
    // The kernels stand in for QPainter's destination-in and destination-out; every alpha
    // against every channel value must give the same bytes.
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    QImage mask(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Columns run through the channel values, red rising and blue falling, and rows run
            // through the mask's alpha, so the 256 by 256 image holds each pairing of the two.
            // Opaque pixels keep every channel within its alpha, as the format requires.
            reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = qRgba(x, x / 2, 255 - x, 255);
            reinterpret_cast<uint32_t*>(mask.scanLine(y))[x] = qRgba(y, y, y, y);
        }
    }
    QImage expectedCrop = image;
    {
        // The inner block ends the painter before the picture is compared, so the drawing is
        // complete by then.
        QPainter painter(&expectedCrop);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    QImage expectedClear = image;
    {
        QPainter painter(&expectedClear);
        // DestinationIn keeps the part of the picture given by the mask's alpha, as a crop does;
        // DestinationOut keeps the remainder, 255 - alpha, as a clear does.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(0, 0, mask);
    }
    EXPECT_EQ(croppedPixels(image, image.rect(), &mask), expectedCrop);
    QImage cleared = image;
    clearPixels(cleared, image.rect(), &mask);
    EXPECT_EQ(cleared, expectedClear);
}
