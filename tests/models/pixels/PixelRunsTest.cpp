#include "models/pixels/PixelRuns.h"

#include "models/png/PngTestSupport.h"
#include "support/MemoryShortage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

using namespace PngTestSupport;

// The runs between two images turn the second back into the first within the rows looked at,
// and leave every other row as it is: single pixels, runs with short gaps, whole rows changed,
// over many rows (compared a band at a time) and over some rows only.
TEST(PixelRuns, PutBackTheEarlierPixelsInTheRowsLookedAt)
{
    const QImage before = randomImage(300, 400, 3);
    QImage after = before.copy();
    for (int y = 0; y < after.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(after.scanLine(y));
        if (y % 7 == 0) {
            for (int x = 0; x < after.width(); ++x)
                row[x] ^= 0x00ffffff; // the whole row
        } else {
            row[(y * 37) % 300] ^= 0x00010101;   // one pixel
            row[(y * 11) % 290] ^= 0x00ff0000;   // two with a gap of three between
            row[(y * 11) % 290 + 4] ^= 0x0000ff00;
        }
    }
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {{0, 400}},
        {{5, 9}, {100, 260}, {390, 400}},
        {{-10, 3}, {398, 500}},
        {},
    };
    for (const auto& rows : cases) {
        SCOPED_TRACE(rows.size());
        const PixelRuns runs = PixelRuns::between(before, after, rows);
        QImage restored = after.copy();
        ASSERT_TRUE(runs.putInto(restored));
        for (int y = 0; y < before.height(); ++y) {
            bool looked = false;
            for (const auto& [first, last] : rows)
                looked = looked || (y >= first && y < last);
            EXPECT_EQ(std::memcmp(restored.constScanLine(y), (looked ? before : after).constScanLine(y), 300 * 4), 0)
                << "row " << y;
        }
    }
    // A move of the whole layer changes nearly every pixel: the earlier image is kept, shared, and
    // put back in the rows looked at only.
    QImage moved = before.copy();
    for (int y = 0; y < moved.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(moved.scanLine(y));
        for (int x = 1; x < moved.width(); ++x)
            row[x] ^= 0x00102030;
    }
    const std::vector<std::pair<int, int>> someRows = {{5, 9}, {40, 400}};
    const PixelRuns wholeRuns = PixelRuns::between(before, moved, someRows);
    EXPECT_EQ(wholeRuns.bytes(), before.sizeInBytes()) << "the earlier image, not a copy of each pixel";
    QImage restored = moved.copy();
    ASSERT_TRUE(wholeRuns.putInto(restored));
    for (int y = 0; y < before.height(); ++y) {
        const bool looked = (y >= 5 && y < 9) || y >= 40;
        EXPECT_EQ(std::memcmp(restored.constScanLine(y), (looked ? before : moved).constScanLine(y), 300 * 4), 0)
            << "row " << y;
    }

    QImage other(10, 10, QImage::Format_ARGB32_Premultiplied);
    EXPECT_FALSE(PixelRuns::between(before, after, {{0, 400}}).putInto(other)) << "another size";
}

// Memory running out as a band stores its runs reaches the caller, though the other bands ran:
// runs short of that band's rows would put back only part of the earlier pixels. Where the
// earlier image is kept whole instead, nothing is stored, and nothing runs out.
TEST(PixelRuns, MemoryRunningOutInOneBandReachesTheCaller)
{
    const QImage before = randomImage(300, 400, 5, true);
    QImage after = before.copy();
    after.setPixel(120, 250, before.pixel(120, 250) ^ 0x00ffffff); // in one band of rows
    QImage moved = before.copy();
    moved.fill(Qt::transparent);
    const MemoryShortage::Simulation shortage;
    EXPECT_THROW(PixelRuns::between(before, after, {{0, 400}}), std::bad_alloc);
    const PixelRuns whole = PixelRuns::between(before, moved, {{0, 400}});
    ASSERT_TRUE(whole.putInto(moved));
    EXPECT_EQ(moved, before);
}
