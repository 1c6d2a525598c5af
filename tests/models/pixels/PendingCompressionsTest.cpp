#include "models/pixels/PendingCompressions.h"

#include "common/HeldGate.h"
#include "common/ThreadNice.h"
#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "models/png/PngEncoder.h"
#include "models/png/PngTestSupport.h"
#include "support/MemoryShortage.h"
#include "support/ParallelStrips.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace PngTestSupport;

namespace {

struct Stored {
    PngData png;
    QImage expected;
};

// An edit of every row of basis's image (a band painted across it, as a move of the whole layer
// changes every row), stored as the editor stores it: its bytes made later.
Stored editEveryRow(PixelCache& pixels, const PngData& basis, const QImage& before, int band, QColor color)
{
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(basis));
    EXPECT_TRUE(edit && edit->take(0, before.height()));
    QImage expected = before.copy();
    for (QImage* image : {&edit->paintable(), &expected})
        QPainter(image).fillRect(QRect(band, 0, 40, before.height()), color);
    const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, basis);
    return {encoded ? encoded->png : PngData(), expected};
}

// Strips the background writes wait at a gate until the test opens it. A strip thread may still
// run its copy of the hook after this goes (the background goes on making a value), so the hook
// shares what it uses rather than point into this.
class HeldStrips {
public:
    HeldStrips()
    {
        PendingCompressions::setBeforeEachStripForTesting([state = state_](bool givesWay) {
            if (!givesWay)
                return;
            {
                const std::lock_guard lock(state->mutex);
#if defined(__linux__)
                state->threads.insert(int(::syscall(SYS_gettid)));
#endif
            }
            ++state->held;
            state->gate.wait();
        });
    }
    ~HeldStrips()
    {
        state_->gate.open();
        PendingCompressions::setBeforeEachStripForTesting({});
    }
    HeldStrips(const HeldStrips&) = delete;
    HeldStrips& operator=(const HeldStrips&) = delete;

    // Waits until `count` strips are held.
    void waitFor(int count) const
    {
        while (state_->held < count)
            std::this_thread::yield();
    }
    void letGo() { state_->gate.open(); }
    bool timedOut() const { return state_->gate.timedOut(); }
    std::set<int> threads() const
    {
        const std::lock_guard lock(state_->mutex);
        return state_->threads;
    }

private:
    struct State {
        std::mutex mutex;
        std::set<int> threads;
        std::atomic<int> held{0};
        HeldGate gate;
    };
    const std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A layer and an edit of every row of it, stored with the background held: its bytes are still to
// be made.
struct HeldEdit {
    HeldEdit(PixelCache& pixels, int height, std::uint32_t seed)
    {
        const QImage layer = randomImage(1100, height, seed, true);
        const PngData png = *pixels.encode(layer);
        pixels.holdBackground(true);
        edit = editEveryRow(pixels, png, layer, 300, QColor(10, 120, 200));
        EXPECT_FALSE(edit.png.isEmpty());
        EXPECT_FALSE(edit.png.isMade());
    }
    Stored edit;
};

}

// A thread that reads bytes the background is making never waits for the background's threads,
// which run below it: it writes the strips nobody has begun, and writes again those the background
// is writing, at its own priority. Here the background's strips are held throughout.
TEST(PendingCompressions, AReaderDoesNotWaitForTheStripsTheBackgroundIsWriting)
{
    PixelCache pixels;
    const Stored moved = HeldEdit(pixels, 2000, 41).edit;
    ASSERT_FALSE(moved.png.isEmpty());

    HeldStrips held;
    pixels.holdBackground(false);
    held.waitFor(1);
    EXPECT_EQ(moved.png.bytes(), PngCodec::encode(moved.expected)->bytes());
    EXPECT_FALSE(held.timedOut()) << "the reader waited for a strip the background was writing";
    held.letGo();
    pixels.waitForBackground();
}

// Closing the last project stops the compression under way without waiting for it; a value still
// held afterwards (a copy on the clipboard) is made in the background all the same.
TEST(PendingCompressions, AValueStillHeldWhenTheLastProjectClosesIsMadeInTheBackground)
{
    PixelCache pixels;
    const Stored copied = HeldEdit(pixels, 2000, 53).edit;
    ASSERT_FALSE(copied.png.isEmpty());
    {
        HeldStrips held;
        pixels.holdBackground(false);
        held.waitFor(1);
        pixels.releaseEverything();
        EXPECT_FALSE(held.timedOut());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!copied.png.isMade() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(copied.png.isMade()) << "made by the background";
    EXPECT_EQ(copied.png.bytes(), PngCodec::encode(copied.expected)->bytes());
}

// At most a few values' bytes are still to be made at once: storing one more makes the oldest
// first, on the storing thread, so that memory stays bounded and no reader meets a long chain.
// When memory for the oldest runs out, the new edit is refused rather than held beyond the bound.
TEST(PendingCompressions, AtMostAFewValuesAreStillToBeMadeAndTheOldestIsMadeWhereTheNextIsStored)
{
    PixelCache pixels;
    const QImage layer = randomImage(1000, 1200, 43, true);
    std::vector<Stored> edits{{*pixels.encode(layer), layer}};
    pixels.holdBackground(true); // only the bound makes anything
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const Stored& last = edits.back();
        edits.push_back(editEveryRow(pixels, last.png, last.expected, 20 + 90 * i, QColor(20 * i, 200, 90)));
        ASSERT_FALSE(edits.back().png.isEmpty());
        EXPECT_LE(pixels.pendingCount(), PixelCache::pendingValues);
        EXPECT_LE(pixels.pendingBytes(), PixelCache::pendingValues * layer.sizeInBytes());
        for (size_t j = 1; j < edits.size(); ++j)
            EXPECT_EQ(edits[j].png.isMade(), edits.size() - j > size_t(PixelCache::pendingValues)) << "edit " << j;
    }

    // Past the bound, without memory to make the oldest, the next edit is not stored.
    {
        const Stored& last = edits.back();
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(last.png));
        ASSERT_TRUE(edit && edit->take(0, layer.height()));
        QPainter(&edit->paintable()).fillRect(QRect(0, 0, 900, layer.height()), Qt::white);
        const MemoryShortage::Simulation shortage;
        EXPECT_FALSE(pixels.encodeEdit(edit, last.png));
        EXPECT_EQ(pixels.pendingCount(), PixelCache::pendingValues);
    }

    pixels.holdBackground(false);
    pixels.waitForBackground();
    EXPECT_EQ(pixels.pendingCount(), 0);
    EXPECT_EQ(pixels.pendingBytes(), 0);
    for (const Stored& edit : edits)
        EXPECT_EQ(edit.png.bytes(), PngCodec::encode(edit.expected)->bytes());
}

// The bytes of the images held for values still to be made stay within what the machine lets the
// cache keep: on a small machine, fewer values than the count allows are still to be made.
TEST(PendingCompressions, TheImagesHeldForBytesStillToBeMadeStayWithinTheBudget)
{
    PixelCache::Limits limits;
    // The least budget there is (256 MiB): half of it for bytes still to be made.
    limits.machineMemory = [] { return MachineMemory::Figures{qint64(512) << 20, qint64(128) << 20}; };
    PixelCache pixels(limits);
    const QImage layer = gradientImage(3000, 3800, true); // 45.6 MB: two fit in 128 MiB, three do not
    std::vector<Stored> edits{{*pixels.encode(layer), layer}};
    pixels.holdBackground(true);
    for (int i = 0; i < 4; ++i) {
        const Stored& last = edits.back();
        edits.push_back(editEveryRow(pixels, last.png, last.expected, 100 + 200 * i, QColor(200, 20 * i, 90)));
        ASSERT_FALSE(edits.back().png.isEmpty());
        EXPECT_LE(pixels.pendingBytes(), qint64(128) << 20);
        EXPECT_LE(pixels.pendingCount(), 2);
    }
    pixels.holdBackground(false);
    pixels.waitForBackground();
    for (const Stored& edit : edits)
        EXPECT_EQ(edit.png.bytes(), PngCodec::encode(edit.expected)->bytes());
}

#if defined(__linux__)
// While the background compresses, each of its threads (the one that makes the value, and the
// workers it hands strips to) runs at the program's nice value plus ten, and no thread of the
// program runs any lower.
TEST(PendingCompressions, EveryThreadThatCompressesInTheBackgroundRunsAtTheProgramsNicePlusTen)
{
    const int base = niceOfThisThread();
    if (base + ParallelStrips::givingWayNice > 19)
        GTEST_SKIP() << "the tests run too low to be lowered by ten";
    PixelCache pixels;
    const Stored moved = HeldEdit(pixels, 3000, 47).edit;
    ASSERT_FALSE(moved.png.isEmpty());

    HeldStrips held;
    pixels.holdBackground(false);
    // The background thread and the workers of its run, each holding a strip.
    const int expected = 1 + std::min(ParallelStrips::threadCount() / 2, ParallelStrips::threadCount() - 1);
    held.waitFor(expected);

    const auto niceOf = [](const QString& tid) -> std::optional<int> {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt; // ended meanwhile
        const QByteArray line = stat.readAll();
        // The fields after the name (which may hold spaces) in its parentheses; nice is the 19th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 16 ? std::optional<int>(fields[16].toInt()) : std::nullopt;
    };
    const std::set<int> compressing = held.threads();
    EXPECT_EQ(int(compressing.size()), expected);
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::optional<int> nice = niceOf(tid);
        if (!nice)
            continue;
        SCOPED_TRACE(tid.toStdString());
        if (compressing.count(tid.toInt()))
            EXPECT_EQ(*nice, base + ParallelStrips::givingWayNice) << "a thread compressing in the background";
        else
            EXPECT_TRUE(*nice == base || *nice == base + ParallelStrips::givingWayNice) << "nice " << *nice;
    }
    held.letGo();
    pixels.waitForBackground();
    EXPECT_EQ(moved.png.bytes(), PngCodec::encode(moved.expected)->bytes());
}
#endif

// When the background's owner ends (the program quits), what the background was making is let go
// of on the thread ending it, which runs at its own priority: unmapping a layer's image and its
// strips on the background thread, which gives way, would keep the quit waiting for it.
TEST(PendingCompressions, WhatTheBackgroundWasMakingIsLetGoOfByTheThreadEndingIt)
{
    // The layer's pixels in a buffer of the test's own, freed where the image's last reference goes.
    const QImage layer = randomImage(1200, 1600, 67, true);
    struct Buffer {
        std::vector<uchar> bytes;
        std::atomic<bool> freed{false};
        std::thread::id freedOn;
    } buffer;
    buffer.bytes.assign(layer.constBits(), layer.constBits() + layer.sizeInBytes());
    QImage image(buffer.bytes.data(), layer.width(), layer.height(), int(layer.bytesPerLine()), layer.format(),
                 [](void* info) {
                     auto* freeing = static_cast<Buffer*>(info);
                     freeing->freedOn = std::this_thread::get_id();
                     freeing->freed = true;
                 },
                 &buffer);

    // The background's strips wait until the owner asks it to stop.
    std::atomic<bool> writing{false};
    PendingCompressions::setBeforeEachStripForTesting([&](bool givesWay) {
        if (!givesWay)
            return;
        writing = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!PendingCompressions::stopRequested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    });
    {
        PendingCompressions compressions(PendingCompressions::Bound{});
        PendingCompressions::Source source;
        source.image = std::exchange(image, QImage());
        source.opaque = true;
        std::optional<PngData> value = compressions.store(std::move(source), std::make_shared<PngEncoder::StripIndex>());
        ASSERT_TRUE(value);
        while (!writing)
            std::this_thread::yield();
        value.reset(); // the background holds the last reference now
        EXPECT_FALSE(buffer.freed);
    }
    PendingCompressions::setBeforeEachStripForTesting({});
    ASSERT_TRUE(buffer.freed);
    EXPECT_EQ(buffer.freedOn, std::this_thread::get_id());
}
