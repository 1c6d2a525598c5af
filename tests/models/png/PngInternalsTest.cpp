#include "support/ParallelStrips.h"
#include "models/png/PngCodec.h"
#include "models/png/PngEncoder.h"
#include "models/png/PngTestSupport.h"
#include "models/png/PremultipliedPixels.h"
#include "common/ThreadNice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace PngTestSupport;

// Every colour and alpha pair: premultiplying rounds to nearest, and every valid
// premultiplied value comes back from its straight form unchanged.
TEST(PremultipliedPixels, RoundingIsExactForEveryPair)
{
    for (std::uint32_t a = 0; a < 256; ++a) {
        std::vector<std::uint32_t> straight(256);
        for (std::uint32_t c = 0; c < 256; ++c)
            straight[c] = (a << 24) | (c << 16) | ((255 - c) << 8) | (c / 2);
        std::vector<std::uint32_t> premultiplied = straight;
        PremultipliedPixels::premultiplyRow(premultiplied.data(), 256);
        for (std::uint32_t c = 0; c < 256; ++c) {
            const auto nearest = [&](std::uint32_t v) { return (v * a + 127) / 255; };
            const std::uint32_t want = (a << 24) | (nearest(c) << 16) | (nearest(255 - c) << 8) | nearest(c / 2);
            ASSERT_EQ(premultiplied[c], want) << "a=" << a << " c=" << c;
        }

        // Each premultiplied value p ≤ a, through straight bytes and back.
        std::vector<std::uint32_t> valid;
        for (std::uint32_t p = 0; p <= a; ++p)
            valid.push_back((a << 24) | (p << 16) | ((a - p) << 8) | (p / 3));
        std::vector<std::uint8_t> bytes(valid.size() * 4);
        ASSERT_TRUE(PremultipliedPixels::unpremultiplyToRgba(valid.data(), int(valid.size()), bytes.data()));
        for (size_t i = 0; i < valid.size(); ++i) {
            ASSERT_EQ(bytes[i * 4 + 3], a);
            std::uint32_t back = (a << 24) | (std::uint32_t(bytes[i * 4]) << 16) | (std::uint32_t(bytes[i * 4 + 1]) << 8)
                | bytes[i * 4 + 2];
            PremultipliedPixels::premultiplyRow(&back, 1);
            ASSERT_EQ(back, valid[i]) << "a=" << a << " i=" << i;
        }
    }
}

TEST(PremultipliedPixels, InvalidInputIsReportedAndClamped)
{
    const std::uint32_t pixels[] = {0x80ff0000, 0x10101010};
    std::uint8_t rgb[6];
    EXPECT_FALSE(PremultipliedPixels::unpremultiplyToRgb(pixels, 2, rgb));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[3], 255); // 0x10 at alpha 0x10 is full intensity
    EXPECT_TRUE(PremultipliedPixels::unpremultiplyToRgb(pixels + 1, 1, rgb));
}

TEST(PremultipliedPixels, OpacityIsSeenInAnyPixel)
{
    std::vector<std::uint32_t> row(37, 0xff102030);
    EXPECT_TRUE(PremultipliedPixels::isOpaque(row.data(), int(row.size())));
    row[36] = 0xfe102030;
    EXPECT_FALSE(PremultipliedPixels::isOpaque(row.data(), int(row.size())));
}

// Every filter, and each zlib strategy, makes a file that libpng unfilters back to the
// same pixels; small strips force many IDAT chunks joined into one stream.
TEST(PngEncoderOptions, EveryFilterAndStrategyRoundTrips)
{
    using PngEncoder::FilterChoice;
    const QImage images[] = {gradientImage(203, 61, false), gradientImage(203, 61, true), randomImage(40, 30, 77)};
    for (const QImage& image : images) {
        for (FilterChoice filter : {FilterChoice::PerRow, FilterChoice::None, FilterChoice::Sub, FilterChoice::Up,
                                    FilterChoice::Average, FilterChoice::Paeth}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE}) {
                for (int stripBytes : {1, 4096, 1 << 20}) {
                    SCOPED_TRACE(testing::Message() << "filter " << int(filter) << " strategy " << strategy
                                                    << " strip " << stripBytes);
                    PngEncoder::Options options;
                    options.filter = filter;
                    options.strategy = strategy;
                    options.stripBytes = stripBytes;
                    const std::optional<PngEncoder::Encoded> encoded = PngEncoder::encode(image, options);
                    ASSERT_TRUE(encoded.has_value());
                    EXPECT_TRUE(encoded->exact);
                    const std::optional<QImage> decoded = PngCodec::decode(PngData(encoded->png.bytes()));
                    ASSERT_TRUE(decoded.has_value());
                    ASSERT_EQ(*decoded, image);
                }
            }
        }
    }
}

// Per-row choice compresses smooth content better than leaving rows unfiltered.
TEST(PngEncoderOptions, PerRowFilteringBeatsNoFilterOnSmoothContent)
{
    const QImage image = gradientImage(400, 200, true);
    PngEncoder::Options perRow;
    PngEncoder::Options none;
    none.filter = PngEncoder::FilterChoice::None;
    EXPECT_LT(PngEncoder::encode(image, perRow)->png.bytes().size(), PngEncoder::encode(image, none)->png.bytes().size());
}

TEST(ParallelStrips, RunsEveryIndexOnceAndWaitsForAll)
{
    for (int count : {0, 1, 2, 7, 100, 1000}) {
        std::vector<std::atomic<int>> runs(size_t(std::max(count, 1)));
        EXPECT_TRUE(ParallelStrips::run(count, [&](int i) { runs[size_t(i)].fetch_add(1); }));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(runs[size_t(i)].load(), 1) << count << ":" << i;
    }
    EXPECT_GE(ParallelStrips::threadCount(), 1);
}

// Nested calls cannot deadlock: the caller always works through the indices itself.
TEST(ParallelStrips, NestedRunsFinish)
{
    std::atomic<int> total{0};
    EXPECT_TRUE(ParallelStrips::run(16, [&](int) {
        ParallelStrips::run(16, [&](int) { total.fetch_add(1); });
    }));
    EXPECT_EQ(total.load(), 256);
}

// A thread under a helper limit hands its indexes to at most that many workers (none: it runs
// them all itself), and the limit ends with its scope, the one outside it applying again.
TEST(ParallelStrips, AHelperLimitBoundsTheWorkersOfItsThreadsRuns)
{
    const auto threadsOfARun = [] {
        std::mutex lock;
        std::set<std::thread::id> threads;
        EXPECT_TRUE(ParallelStrips::run(64, [&](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
        }));
        return threads;
    };
    {
        const ParallelStrips::HelperLimit none(0);
        EXPECT_EQ(threadsOfARun(), std::set<std::thread::id>{std::this_thread::get_id()});
        {
            const ParallelStrips::HelperLimit one(1);
            EXPECT_LE(threadsOfARun().size(), 2u);
        }
        EXPECT_EQ(threadsOfARun().size(), 1u) << "the outer limit again";
        std::set<std::thread::id> elsewhere;
        std::thread([&] { elsewhere = threadsOfARun(); }).join();
        if (ParallelStrips::threadCount() > 1) {
            EXPECT_GT(elsewhere.size(), 1u) << "another thread is not limited";
        }
    }
    if (ParallelStrips::threadCount() > 1) {
        EXPECT_GT(threadsOfARun().size(), 1u) << "no limit once it ends";
    }
}

#if defined(__linux__)
// A thread that gives way runs below the others, and so does every worker its runs hand work to,
// each at the program's nice value plus ten and no lower (a worker started by a thread that gives
// way inherits its value, and is lowered no further); the workers of the other threads' runs stay
// as they were: the window's parallel work never lands on a thread that gives way.
TEST(ParallelStrips, AThreadThatGivesWayHandsItsWorkToWorkersThatGiveWayToo)
{
    const int normal = niceOfThisThread();
    if (normal >= 19)
        GTEST_SKIP() << "the tests run at the lowest priority already";
    // Each index notes its thread's priority; the indexes take long enough that the workers join.
    const auto prioritiesOfARun = [&] {
        std::mutex lock;
        std::set<std::pair<std::thread::id, int>> seen;
        EXPECT_TRUE(ParallelStrips::run(64, [&](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int nice = niceOfThisThread();
            const std::lock_guard guard(lock);
            seen.emplace(std::this_thread::get_id(), nice);
        }));
        return seen;
    };
    const auto before = prioritiesOfARun();
    std::set<std::pair<std::thread::id, int>> givingWay;
    bool lowered = false;
    std::thread([&] {
        lowered = ParallelStrips::lowerThisThread();
        givingWay = prioritiesOfARun();
    }).join();
    const auto after = prioritiesOfARun();

    ASSERT_TRUE(lowered);
    if (ParallelStrips::threadCount() > 1) {
        EXPECT_GT(givingWay.size(), 1u) << "its workers took part";
    }
    for (const auto& [thread, nice] : givingWay)
        EXPECT_EQ(nice, std::min(19, normal + ParallelStrips::givingWayNice)) << "a thread of the run that gives way";
    for (const auto* run : {&before, &after}) {
        for (const auto& [thread, nice] : *run) {
            EXPECT_EQ(nice, normal) << "a thread of the window's kind of run";
            for (const auto& [other, lower] : givingWay)
                EXPECT_NE(thread, other) << "a worker that gives way ran another thread's work";
        }
    }
}
#endif

TEST(ParallelStrips, AThrowingIndexIsReportedAndTheRestStillRun)
{
    std::atomic<int> ran{0};
    EXPECT_FALSE(ParallelStrips::run(20, [&](int i) {
        ran.fetch_add(1);
        if (i == 5)
            throw std::runtime_error("fails");
    }));
    EXPECT_EQ(ran.load(), 20);
}
