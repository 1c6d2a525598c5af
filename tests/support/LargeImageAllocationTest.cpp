#include "support/LargeImageAllocation.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Fills every pixel with one value and checks it is still there.
void fill(QImage& image, quint32 value)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        std::fill(row, row + image.width(), value);
    }
}

bool holds(const QImage& image, quint32 value)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        if (std::any_of(row, row + image.width(), [value](quint32 p) { return p != value; }))
            return false;
    }
    return true;
}

}

// Layer-sized blocks are kept after release and handed out again: a block must never go to
// a second image while the first still lives, from any thread.
TEST(LargeImageAllocation, KeptBlocksNeverServeTwoLiveImages)
{
    constexpr int width = 2000, height = 1500; // 12 MB, above the size that is kept
    std::vector<std::thread> workers;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t, &faults] {
            std::vector<QImage> alive;
            for (int round = 0; round < 12; ++round) {
                QImage image = LargeImageAllocation::premultipliedImage(width, height);
                if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied
                    || image.size() != QSize(width, height)) {
                    ++faults[size_t(t)];
                    continue;
                }
                const quint32 value = 0xff000000u | quint32(t << 16) | quint32(round);
                fill(image, value);
                alive.push_back(image);
                if (alive.size() > 2) {
                    const quint32 oldest = 0xff000000u | quint32(t << 16) | quint32(round - 2);
                    if (!holds(alive.front(), oldest))
                        ++faults[size_t(t)];
                    alive.erase(alive.begin()); // its block goes back for the next image
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(faults[size_t(t)], 0) << "thread " << t;
}

TEST(LargeImageAllocation, SmallAndEmptySizes)
{
    EXPECT_TRUE(LargeImageAllocation::premultipliedImage(0, 10).isNull());
    const QImage small = LargeImageAllocation::premultipliedImage(3, 2);
    EXPECT_EQ(small.size(), QSize(3, 2));
    EXPECT_EQ(small.format(), QImage::Format_ARGB32_Premultiplied);
}

// Once no large image is taken or freed, the kept blocks go back to the system but one: the
// pool does not hold a stroke's worth of memory while nothing is edited.
TEST(LargeImageAllocation, GivesKeptBlocksBackWhenEditingRests)
{
    constexpr int width = 1600, height = 1400; // about 9 MB each, above the size that is kept
    {
        std::vector<QImage> images;
        for (int i = 0; i < 5; ++i)
            images.push_back(LargeImageAllocation::premultipliedImage(width, height));
    }
    const size_t block = size_t(10) << 20; // rounded up to whole huge pages
    ASSERT_GE(LargeImageAllocation::keptBytes(), 3 * block);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (LargeImageAllocation::keptBytes() > block && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(LargeImageAllocation::keptBytes(), block);
}
