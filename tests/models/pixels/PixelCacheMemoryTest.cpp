#include "models/pixels/MachineBudget.h"
#include "models/pixels/PixelCache.h"
#include "models/pixels/PixelCachePartLock.h"

#include "models/png/PngCodec.h"
#include "models/png/PngTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace PngTestSupport;

namespace {

constexpr qint64 mib = qint64(1) << 20;
constexpr qint64 gib = qint64(1) << 30;

// A machine that answers set figures and counts how often it was asked.
struct CountedMachine {
    MachineMemory::Figures figures{16 * gib, 8 * gib};
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    MachineBudget::Reader reader() const
    {
        return [figures = figures, reads = reads]() -> std::optional<MachineMemory::Figures> {
            reads->fetch_add(1);
            return figures;
        };
    }
    // The budgets follow this machine.
    PixelCache::Limits limits() const
    {
        PixelCache::Limits limits;
        limits.machineMemory = reader();
        return limits;
    }
};

}

// The budget is a share of the machine's memory, neither nothing nor all of it.
TEST(MachineBudget, TheBudgetIsAShareOfTheMachinesMemory)
{
    struct Case {
        const char* name;
        std::optional<MachineMemory::Figures> machine;
        qint64 held;
        qint64 expected;
    };
    const Case cases[] = {
        {"a system that does not say", std::nullopt, 0, MachineBudget::unknownMachine},
        {"half of what is available", MachineMemory::Figures{16 * gib, 2 * gib}, 0, 1 * gib},
        {"what is held counts as the cache's own", MachineMemory::Figures{16 * gib, 2 * gib}, 1 * gib, 2 * gib},
        {"at most a quarter of the memory", MachineMemory::Figures{16 * gib, 12 * gib}, 0, 4 * gib},
        {"a cache holding the whole memory", MachineMemory::Figures{16 * gib, 0}, 16 * gib, 4 * gib},
        {"never below 256 MiB", MachineMemory::Figures{512 * mib, 64 * mib}, 0, 256 * mib},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachineBudget::bytesFor(c.machine, c.held), c.expected) << c.name;
}

// The machine's memory is read again once the cache has grown by a step since the last reading
// or the reading has aged; in between, what the cache took since is no longer available.
TEST(MachineBudget, ReadsTheMachineAgainOnlyAsTheCacheGrowsOrTheReadingAges)
{
    CountedMachine machine;
    machine.figures = {64 * gib, 8 * gib};
    auto now = std::chrono::steady_clock::time_point{};
    MachineBudget budget(machine.reader(), [&now] { return now; });
    const auto step = MachineBudget::growthBeforeReading;
    const auto lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(MachineBudget::readingLifetime);
    struct Case {
        const char* name;
        std::chrono::milliseconds at; // since the start
        qint64 held;
        int reads; // in all, after the call
        qint64 expected;
    };
    const Case cases[] = {
        {"the first call reads", {}, 100 * mib, 1, 100 * mib + 4 * gib},
        {"the same again", {}, 100 * mib, 1, 100 * mib + 4 * gib},
        // 8 GiB less what the cache took since, halved, over what it holds.
        {"grown by less than a step", {}, 100 * mib + step - 1, 1, 100 * mib + step - 1 + (8 * gib - step + 1) / 2},
        {"shrunk", {}, 10 * mib, 1, 10 * mib + (8 * gib + 90 * mib) / 2},
        {"grown by a step", {}, 100 * mib + step, 2, 100 * mib + step + 4 * gib},
        {"a moment later", lifetime - std::chrono::milliseconds(1), 100 * mib + step, 2, 100 * mib + step + 4 * gib},
        {"the reading has aged", lifetime, 100 * mib + step, 3, 100 * mib + step + 4 * gib},
    };
    for (const Case& c : cases) {
        now = std::chrono::steady_clock::time_point{} + c.at;
        EXPECT_EQ(budget.bytesFor(c.held), c.expected) << c.name;
        EXPECT_EQ(machine.reads->load(), c.reads) << c.name;
    }
}

// A canvas says what it shows on every repaint; when nothing changed, nothing is recomputed and
// the machine's memory is not read.
TEST(PixelCacheMemory, UnchangedShowsDoNotReadTheMachineAgain)
{
    CountedMachine machine;
    PixelCache pixels(machine.limits());
    const PngData full = *PngCodec::encode(randomImage(64, 48, 3));
    const PngData reduced = *PngCodec::encode(randomImage(64, 48, 4));
    const int canvas = 0;
    pixels.show(&canvas, {full}, {{reduced, 1}});
    ASSERT_TRUE(pixels.decode(full));
    ASSERT_TRUE(pixels.reduced(reduced, 1));
    pixels.show(&canvas, {full}, {{reduced, 1}});
    const int reads = machine.reads->load();
    for (int repaint = 0; repaint < 1000; ++repaint)
        pixels.show(&canvas, {full}, {{PngData(reduced), 1}});
    EXPECT_EQ(machine.reads->load(), reads);
    EXPECT_TRUE(pixels.isShown(reduced, 1));

    // A change is taken in.
    pixels.show(&canvas, {full}, {});
    EXPECT_FALSE(pixels.isShown(reduced, 1));
    pixels.forget(&canvas);
    EXPECT_FALSE(pixels.isShown(full));
}

// No part of the cache takes its lock while another part's is held, whatever the calls and
// threads, so no two threads can ever wait for each other inside the cache. Run it under
// ThreadSanitizer as well: SANITIZER=thread scripts/sanitize.sh -R 'PixelCacheMemory'.
TEST(PixelCacheMemory, NoPartsLockIsTakenWhileAnothersIsHeld)
{
    CountedMachine machine;
    machine.figures = {512 * mib, 0}; // the least budget: the parts' budgets are asked and kept to
    PixelCache::Limits limits = machine.limits();
    limits.reducedCopies = 2;
    PixelCache pixels(limits);
    const int nestingsBefore = PixelCachePartLock::nestings();
    std::vector<PngData> layers;
    for (int i = 0; i < 4; ++i)
        layers.push_back(*PngCodec::encode(randomImage(96, 64, 50 + std::uint32_t(i))));
    const PngData mask = *PngCodec::encode(randomImage(32, 32, 60));
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const PngData& mine = layers[size_t(t)];
            const PngData& other = layers[size_t((t + 1) % 4)];
            for (int round = 0; round < 12; ++round) {
                pixels.show(&faults[size_t(t)], {mine}, {{other, 1 + round % 2}});
                const std::optional<QImage> image = pixels.decode(mine);
                if (!image || !pixels.reduced(other, 1 + round % 2) || !pixels.thumbnail(other, QSize(12, 8))) {
                    ++faults[size_t(t)];
                    continue;
                }
                QImage edited = *image;
                edited.setPixel(round, t, 0xff000000u | quint32(round));
                if (!pixels.encode(edited, mine))
                    ++faults[size_t(t)];
                if (pixels.maskOutline(mask)->width != 32)
                    ++faults[size_t(t)];
                if (round == 6 && t == 0)
                    pixels.clear();
            }
            pixels.forget(&faults[size_t(t)]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(faults[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(PixelCachePartLock::nestings(), nestingsBefore);
}
