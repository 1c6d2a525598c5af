#include "common/HeldGate.h"
#include "support/LargeImageAllocation.h"
#include "support/LargeBlockPool.h"
#include "support/MemoryShortage.h"
#include "support/ParallelStrips.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdlib>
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

// While memory runs out, an image asked for here is null, for its caller to say what could not be
// done: a decoded image and an edit's image alike. Once memory is there again each is made.
TEST(LargeImageAllocation, NoImageIsMadeWhileMemoryRunsOut)
{
    struct Case {
        const char* name;
        QImage (*make)(int width, int height);
    };
    const Case cases[] = {
        {"a decoded image's", LargeImageAllocation::premultipliedImage},
        {"an edit's image", LargeImageAllocation::sparseImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QSize size : {QSize(3, 2), QSize(2000, 1500)}) {
            SCOPED_TRACE(size.width());
            {
                const MemoryShortage::Simulation noMemory;
                EXPECT_TRUE(c.make(size.width(), size.height()).isNull());
            }
            const QImage made = c.make(size.width(), size.height());
            EXPECT_EQ(made.size(), size);
            EXPECT_EQ(made.format(), QImage::Format_ARGB32_Premultiplied);
        }
    }
}

TEST(LargeImageAllocation, SmallAndEmptySizes)
{
    EXPECT_TRUE(LargeImageAllocation::premultipliedImage(0, 10).isNull());
    const QImage small = LargeImageAllocation::premultipliedImage(3, 2);
    EXPECT_EQ(small.size(), QSize(3, 2));
    EXPECT_EQ(small.format(), QImage::Format_ARGB32_Premultiplied);
}

namespace {

constexpr size_t block = size_t(2) << 20; // one huge page
constexpr auto resting = std::chrono::hours(1); // longer than any test: editing never rests

void* freshBlock()
{
    void* memory = std::aligned_alloc(block, block);
    EXPECT_NE(memory, nullptr);
    return memory;
}

// Waits, polling, until the condition holds or a generous time is up; says whether it holds.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}

// While editing goes on, freed blocks are kept up to the limit, the oldest making room, and a
// request of their size gets the newest; one that finds none is answered from the system, and
// a block of its size is made ready for the next.
TEST(LargeBlockPool, KeepsFreedBlocksUpToItsLimitWhileEditingGoesOn)
{
    LargeBlockPool pool(4 * block, resting);
    std::vector<void*> given;
    for (int i = 0; i < 6; ++i) {
        given.push_back(freshBlock());
        pool.give(given.back(), block);
    }
    EXPECT_EQ(pool.keptBytes(), 4 * block);
    EXPECT_EQ(pool.take(block), given[5]);
    EXPECT_EQ(pool.take(block), given[4]);
    EXPECT_EQ(pool.keptBytes(), 2 * block);
    void* larger = pool.take(2 * block);
    EXPECT_EQ(larger, nullptr);
    pool.waitForPreparation();
    ASSERT_EQ(pool.keptBytes(), 4 * block) << "a larger block is made ready";
    larger = pool.take(2 * block);
    EXPECT_NE(larger, nullptr);
    std::free(given[5]);
    std::free(given[4]);
    std::free(larger);
}

// A small block freed into a full pool takes the room of older small ones, never of a larger
// block: the layer-sized block the next stroke takes stays kept beside the levels' blocks.
TEST(LargeBlockPool, ASmallBlockNeverDisplacesALargerOne)
{
    LargeBlockPool pool(4 * block, resting);
    void* layer = std::aligned_alloc(block, 3 * block);
    ASSERT_NE(layer, nullptr);
    pool.give(layer, 3 * block);
    void* small = nullptr;
    for (int i = 0; i < 3; ++i) {
        small = freshBlock();
        pool.give(small, block);
    }
    EXPECT_EQ(pool.keptBytes(), 4 * block);
    void* smallBack = pool.take(block);
    EXPECT_EQ(smallBack, small) << "the newest small block";
    void* layerBack = pool.take(3 * block);
    EXPECT_EQ(layerBack, layer);
    // What the pool did not hand back, it has freed or still keeps.
    std::free(smallBack);
    std::free(layerBack);
}

// A request makes no block ready where the block would be evicted unused, so that no stroke
// faults in a layer's worth of fresh memory in the background for nothing: where the limit holds
// one block of the size but not two (the block the caller gives back when done would take its
// room), and where the pool met the request (the blocks given back meet the next ones).
TEST(LargeBlockPool, MakesNoBlockReadyThatWouldBeEvictedUnused)
{
    struct Case {
        const char* name;
        std::size_t limit;
        bool keptBefore; // a block of the size was given before the request
    };
    const Case cases[] = {
        {"room for one block of the size", 3 * block, false},
        {"a request the pool met", 8 * block, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeBlockPool pool(c.limit, resting);
        void* before = nullptr;
        if (c.keptBefore) {
            before = std::aligned_alloc(block, 2 * block);
            ASSERT_NE(before, nullptr);
            pool.give(before, 2 * block);
        }
        void* taken = pool.take(2 * block);
        EXPECT_EQ(taken, before);
        pool.waitForPreparation(); // a block the request made ready would be kept by now
        EXPECT_EQ(pool.keptBytes(), 0u);
        // The block given back when done is kept for the next request.
        void* given = taken ? taken : std::aligned_alloc(block, 2 * block);
        ASSERT_NE(given, nullptr);
        pool.give(given, 2 * block);
        EXPECT_EQ(pool.take(2 * block), given);
        std::free(given);
    }
}

// Up to its ceiling, the pool keeps room for two blocks of the largest size asked for: an edit of
// a photo bigger than the limit takes two layer-sized blocks and gives two back, and both are
// kept for the next.
TEST(LargeBlockPool, KeepsTwoBlocksOfTheLargestSizeAskedForUpToItsCeiling)
{
    LargeBlockPool pool(3 * block, resting, 8 * block);
    EXPECT_EQ(pool.take(2 * block), nullptr);
    pool.waitForPreparation();
    ASSERT_EQ(pool.keptBytes(), 2 * block) << "a block is made ready";
    void* ready = pool.take(2 * block);
    ASSERT_NE(ready, nullptr);
    void* first = std::aligned_alloc(block, 2 * block);
    ASSERT_NE(first, nullptr);
    pool.give(ready, 2 * block);
    pool.give(first, 2 * block);
    EXPECT_EQ(pool.keptBytes(), 4 * block) << "both kept";
    void* a = pool.take(2 * block);
    void* b = pool.take(2 * block);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, ready);
    std::free(a);
    std::free(b);

    // Nothing is kept beyond the ceiling.
    void* huge = std::aligned_alloc(block, 9 * block);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(pool.take(9 * block), nullptr);
    pool.give(huge, 9 * block);
    EXPECT_EQ(pool.keptBytes(), 0u) << "more than the pool may keep";
}

// Once no block is taken or given, the kept blocks go back to the system but the newest: the
// pool does not hold a stroke's worth of memory while nothing is edited.
TEST(LargeBlockPool, GivesKeptBlocksBackButTheNewestWhenEditingRests)
{
    LargeBlockPool pool(8 * block, std::chrono::milliseconds(20));
    void* newest = nullptr;
    for (int i = 0; i < 5; ++i) {
        newest = freshBlock();
        pool.give(newest, block);
    }
    ASSERT_TRUE(eventually([&] { return pool.keptBytes() == block; })) << pool.keptBytes();
    EXPECT_EQ(pool.take(block), newest);
    std::free(newest);
}

// What stays is a block of the largest size kept, the newest of those: a layer's image, which
// the next edit of the layer takes (a move of it takes one whole), rather than the smaller level
// made of it, which the edit gave back after it.
TEST(LargeBlockPool, TheBlockThatStaysWhenEditingRestsIsALayersNotALevels)
{
    LargeBlockPool pool(8 * block, std::chrono::milliseconds(20));
    void* layer = std::aligned_alloc(block, 2 * block);
    ASSERT_TRUE(layer);
    pool.give(layer, 2 * block);
    pool.give(freshBlock(), block);
    pool.give(freshBlock(), block);
    ASSERT_TRUE(eventually([&] { return pool.keptBytes() == 2 * block; })) << pool.keptBytes();
    EXPECT_EQ(pool.take(2 * block), layer);
    std::free(layer);
}

// An edit of a layer asks to have ready its image and the levels it brings up to date: once
// editing rests, the newest block of each of those sizes stays beside the layer's, for the next
// edit of the layer (a command after a pause), and older blocks of those sizes go.
TEST(LargeBlockPool, TheBlocksTheLastEditAskedForStayWhenEditingRests)
{
    LargeBlockPool pool(8 * block, std::chrono::milliseconds(20));
    void* layer = std::aligned_alloc(block, 2 * block);
    ASSERT_TRUE(layer);
    pool.give(freshBlock(), block);
    void* level = freshBlock();
    pool.give(level, block);
    pool.give(layer, 2 * block);
    pool.makeReady({2 * block, block}); // both kept already
    ASSERT_TRUE(eventually([&] { return pool.keptBytes() == 3 * block; })) << pool.keptBytes();
    EXPECT_EQ(pool.takeKept(block), level);
    EXPECT_EQ(pool.takeKept(2 * block), layer);
    std::free(level);
    std::free(layer);
}

// Once editing rests and the blocks that stay are kept, the pool looks at them no more until
// something changes: the thread that returns blocks sleeps rather than look them over again and
// again (a processor's worth of work for as long as the blocks stay).
TEST(LargeBlockPool, LooksOverTheBlocksThatStayOnceEditingRests)
{
    LargeBlockPool pool(8 * block, std::chrono::milliseconds(20));
    void* layer = std::aligned_alloc(block, 2 * block);
    ASSERT_TRUE(layer);
    pool.give(freshBlock(), block);
    pool.give(freshBlock(), block);
    pool.give(layer, 2 * block);
    pool.makeReady({2 * block, block}); // the layer's and one of the level's stay
    ASSERT_TRUE(eventually([&] { return pool.keptBytes() == 3 * block; })) << pool.keptBytes();
    const std::uint64_t passes = pool.returnPassesForTesting();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(pool.returnPassesForTesting(), passes + 1);

    // Something changes: the blocks are looked over again once editing rests.
    pool.give(freshBlock(), block);
    ASSERT_TRUE(eventually([&] { return pool.keptBytes() == 3 * block; })) << pool.keptBytes();
    EXPECT_GT(pool.returnPassesForTesting(), passes);
}

// With nothing open to edit, every kept block goes back to the system, the one a request made
// ready too, and so do blocks freed later (a closed window's images) until blocks are asked for
// again.
TEST(LargeBlockPool, ReturnsEveryBlockUntilBlocksAreAskedForAgain)
{
    LargeBlockPool pool(8 * block, resting);
    for (int i = 0; i < 2; ++i)
        pool.give(freshBlock(), block);
    EXPECT_EQ(pool.take(2 * block), nullptr); // makes one ready
    pool.returnAll();
    EXPECT_EQ(pool.keptBytes(), 0u);
    pool.give(freshBlock(), block);
    EXPECT_EQ(pool.keptBytes(), 0u) << "freed while nothing asks for blocks";

    EXPECT_EQ(pool.take(block), nullptr);
    pool.waitForPreparation();
    void* given = freshBlock();
    pool.give(given, block);
    EXPECT_EQ(pool.take(block), given) << "kept again once blocks are asked for";
    std::free(given);
}

// An edit asks for the blocks its end will take: those the pool neither keeps nor makes ready
// already are made ready, one per size listed, as far as the limit has room beside what is kept.
TEST(LargeBlockPool, MakesReadyTheBlocksAnEditWillAskFor)
{
    struct Case {
        const char* name;
        std::size_t limit;
        std::vector<std::size_t> kept; // given before the edit asks
        std::vector<std::size_t> asked;
        std::vector<std::size_t> taken; // met at the edit's end
        std::size_t left; // kept after those are taken
    };
    const Case cases[] = {
        {"none kept", 8 * block, {}, {2 * block, block}, {2 * block, block}, 0},
        {"one of two kept", 8 * block, {block}, {2 * block, block, block}, {2 * block, block, block}, 0},
        {"all kept already", 8 * block, {2 * block, block}, {2 * block, block}, {2 * block, block}, 0},
        {"no room for the last", 4 * block, {block}, {2 * block, 2 * block}, {2 * block}, block},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeBlockPool pool(c.limit, resting);
        for (const std::size_t size : c.kept) {
            void* memory = std::aligned_alloc(block, size);
            ASSERT_NE(memory, nullptr);
            pool.give(memory, size);
        }
        pool.makeReady(c.asked);
        pool.waitForPreparation();
        std::vector<void*> taken;
        for (const std::size_t size : c.taken) {
            taken.push_back(pool.takeKept(size));
            EXPECT_NE(taken.back(), nullptr) << "a block of " << size / block << " pages";
        }
        EXPECT_EQ(pool.keptBytes(), c.left);
        for (void* memory : taken)
            std::free(memory);
    }
}

// While an edit holds the pool, however long it lasts, nothing kept goes back to the system; once
// it lets go, editing rests from then on.
TEST(LargeBlockPool, KeepsEveryBlockWhileAnEditHoldsIt)
{
    LargeBlockPool pool(8 * block, std::chrono::milliseconds(20));
    pool.hold();
    for (int i = 0; i < 3; ++i)
        pool.give(freshBlock(), block);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(pool.keptBytes(), 3 * block) << "kept while held";
    pool.release();
    EXPECT_TRUE(eventually([&] { return pool.keptBytes() == block; })) << pool.keptBytes();
}

// A request that comes while the block made ready for it is still to come makes its own, and that
// block is no longer made or kept: a block is never made twice for one request.
TEST(LargeBlockPool, ARequestBeforeItsBlockIsReadyNeverHasItMadeTwice)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        LargeBlockPool pool(64 * block, resting);
        // The large block first: the small one is most likely still queued when asked for.
        pool.makeReady({32 * block, block});
        void* small = pool.takeKept(block);
        pool.waitForPreparation();
        EXPECT_EQ(pool.keptBytes(), 32 * block) << "the small block made as well as asked for";
        void* large = pool.takeKept(32 * block);
        EXPECT_NE(large, nullptr);
        std::free(large);
        std::free(small);
    }
}

// Work that gives way has no block made ready for it: the thread making it ready would start at
// its nice value, and the next request, perhaps the window's, would wait for that thread. A block
// an edit of the window's asks for is made ready as ever.
TEST(LargeBlockPool, WorkThatGivesWayHasNoBlockMadeReady)
{
    LargeBlockPool pool(8 * block, resting);
    void* taken = reinterpret_cast<void*>(1);
    std::thread([&] {
        ParallelStrips::lowerThisThread();
        taken = pool.take(2 * block);
        pool.makeReady({block});
    }).join();
    EXPECT_EQ(taken, nullptr);
    pool.waitForPreparation();
    EXPECT_EQ(pool.keptBytes(), 0u);

    pool.makeReady({block});
    pool.waitForPreparation();
    EXPECT_EQ(pool.keptBytes(), block);
}

// The thread making a block ready waits at a gate before it maps the block, until the test opens it.
class HeldPreparation {
public:
    HeldPreparation()
    {
        LargeBlockPool::setBeforeEachPieceForTesting([this] {
            preparing_ = true;
            gate_.wait();
        });
    }
    ~HeldPreparation() { letGo(); }
    // Waits until a block is being made ready.
    bool begun() const { return eventually([this] { return preparing_.load(); }); }
    // Whether the preparation is still held: nothing waited for it past the gate's deadline.
    bool stillHeld() const { return !gate_.isOpen() && !gate_.timedOut(); }
    void letGo()
    {
        gate_.open();
        LargeBlockPool::setBeforeEachPieceForTesting({});
    }

private:
    HeldGate gate_;
    std::atomic<bool> preparing_{false};
};

// With nothing open to edit, the pool gives its blocks back without waiting for the one being
// made ready (a closed project's last edit asked for it): whoever returns them, at a quit the
// program's end, is not held up by that thread. That block is freed, not kept.
TEST(LargeBlockPool, ReturningEveryBlockDoesNotWaitForTheOneBeingMadeReady)
{
    LargeBlockPool pool(8 * block, resting);
    HeldPreparation held;
    EXPECT_EQ(pool.take(2 * block), nullptr); // makes one ready
    ASSERT_TRUE(held.begun());
    pool.returnAll();
    const bool returnedWhileHeld = held.stillHeld();
    held.letGo();
    EXPECT_TRUE(returnedWhileHeld);
    pool.waitForPreparation();
    EXPECT_EQ(pool.keptBytes(), 0u);
}

// A request does not wait for its block being made ready: the one thread making it faults its pages
// in one after another (a good part of a second for a layer on a busy machine), where the caller's
// own block is faulted in by the threads that write it. The block being made is dropped, and one
// asked for again afterwards (the edit that took it lands) is made anew, not taken for it.
TEST(LargeBlockPool, ARequestDoesNotWaitForItsBlockBeingMadeReady)
{
    for (const bool askedAgain : {false, true}) {
        SCOPED_TRACE(askedAgain ? "asked for again" : "not asked for again");
        LargeBlockPool pool(8 * block, resting);
        HeldPreparation held;
        pool.makeReady({2 * block});
        ASSERT_TRUE(held.begun());
        void* taken = pool.takeKept(2 * block);
        const bool answeredWhileHeld = held.stillHeld();
        if (askedAgain)
            pool.makeReady({2 * block});
        held.letGo();
        EXPECT_TRUE(answeredWhileHeld);
        EXPECT_EQ(taken, nullptr);
        pool.waitForPreparation();
        EXPECT_EQ(pool.keptBytes(), askedAgain ? 2 * block : 0u) << "the block being made is dropped";
        std::free(taken);
    }
}

// Work that gives way (completing an edit's rows in the background) asks for blocks of a layer's
// size too: it neither waits for the block being made ready for the window's next edit nor takes
// it away from that edit.
TEST(LargeBlockPool, WorkThatGivesWayLeavesTheBlockBeingMadeReadyToTheEdit)
{
    LargeBlockPool pool(8 * block, resting);
    HeldPreparation held;
    pool.makeReady({2 * block});
    ASSERT_TRUE(held.begun());
    void* taken = reinterpret_cast<void*>(1);
    bool answeredWhileHeld = false;
    std::thread([&] {
        ParallelStrips::lowerThisThread();
        taken = pool.takeKept(2 * block);
        answeredWhileHeld = held.stillHeld();
    }).join();
    held.letGo();
    EXPECT_TRUE(answeredWhileHeld);
    EXPECT_EQ(taken, nullptr);
    pool.waitForPreparation();
    void* ready = pool.takeKept(2 * block);
    EXPECT_NE(ready, nullptr) << "kept for the edit";
    std::free(ready);
}
