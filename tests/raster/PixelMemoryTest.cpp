#include "raster/PixelMemory.h"

#include <gtest/gtest.h>

#include <QImage>

// A copy to draw on: the same pixels and resolution, and drawing on it leaves the source alone.
TEST(PixelMemory, CopyIsEqualAndIndependent)
{
    for (const QSize size : {QSize(1, 1), QSize(17, 5), QSize(2000, 1600)}) {
        SCOPED_TRACE(size.width());
        QImage source(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                source.setPixel(x, y, qRgba(x % 256, y % 256, (x + y) % 128, 255));
        }
        source.setDotsPerMeterX(5905);
        source.setDotsPerMeterY(2000);
        const QImage before = source.copy();

        QImage copy = PixelMemory::copy(source);
        ASSERT_EQ(copy, source);
        EXPECT_EQ(copy.dotsPerMeterX(), 5905);
        EXPECT_EQ(copy.dotsPerMeterY(), 2000);
        copy.setPixel(0, 0, qRgba(1, 2, 3, 255));
        EXPECT_EQ(source, before);
    }
    // Other formats are copied as they are.
    QImage rgb(4, 4, QImage::Format_RGB888);
    rgb.fill(Qt::red);
    EXPECT_EQ(PixelMemory::copy(rgb), rgb);
}
