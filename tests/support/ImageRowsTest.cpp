#include "support/ImageRows.h"

#include "common/ImageOpenings.h"
#include "support/ParallelStrips.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

QRgb marked(int x, int y)
{
    return qRgba(x & 0xff, y & 0xff, (x ^ y) & 0xff, 255);
}

// Writes every pixel of the image through the rows, in parallel bands of a few rows each.
void markInBands(QImage& image)
{
    const int width = image.width();
    const ImageRows rows(image);
    ParallelStrips::runBands(image.height(), 2, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            QRgb* row = rows.row(y);
            for (int x = 0; x < width; ++x)
                row[x] = marked(x, y);
        }
    });
}

bool holdsMarks(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != marked(x, y))
                return false;
    return true;
}

}

// Parallel bands write an image that another copy shares, or whose pixels belong to a buffer
// it may not write: the writes all reach the image, the other copy and the buffer keep what
// they held, and the pixels were opened for writing on the calling thread only.
TEST(ImageRows, BandsWriteTheImageItselfWhateverElseHoldsItsPixels)
{
    constexpr int width = 37, height = 301; // odd widths: rows padded past their pixels
    const QRgb grey = qRgba(90, 90, 90, 255);

    QImage shared(width, height, QImage::Format_ARGB32_Premultiplied);
    shared.fill(grey);
    const QImage other = shared;
    markInBands(shared);
    EXPECT_TRUE(holdsMarks(shared));
    EXPECT_LE(writeOpenings(shared), 2u);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(other.pixel(x, y), grey) << x << ", " << y;

    std::vector<QRgb> buffer(size_t(width) * height, grey);
    QImage readOnly(reinterpret_cast<const uchar*>(buffer.data()), width, height, width * 4,
                    QImage::Format_ARGB32_Premultiplied);
    markInBands(readOnly);
    EXPECT_TRUE(holdsMarks(readOnly));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), grey), std::ptrdiff_t(buffer.size()));
}
