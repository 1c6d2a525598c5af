#pragma once

#include "models/png/PngData.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class CopyOnWriteImage;
namespace PngEncoder {
struct StripIndex;
}

// The bytes of large edits, made after the edit is stored: an edit's PNG is a value whose bytes
// are made later (PngData::later), and its image stands for it until then. This owns every step of
// that:
//
// - store: the value is made and queued, the image it holds counted. Past the bound (a few values,
//   or the bytes of their images past what the pixel cache may spare) the oldest value is made
//   first, on the storing thread, at its priority: memory stays bounded and no reader meets a long
//   chain of values each made after the one before.
// - in the background: a thread of its own, below the program's other threads (at the program's
//   nice value plus ten, on workers that give way as well, half as many as there are processors),
//   makes the oldest value queued, a strip of rows at a time. It stops between two strips when
//   nobody needs the values any more (stop).
// - taken over: a thread that reads the bytes first (the window's, a save, the recovery writer)
//   never waits for that thread. It writes the strips nobody has begun, on the program's normal
//   workers, and writes again the ones the background is writing, taking whichever piece comes
//   first: what it waits for runs at its own priority.
// - tried again: when memory runs out as a value is made in the background, it is made again
//   later, less and less often, for as long as the value lives (its image holds its pixels
//   meanwhile); a thread that reads the bytes meanwhile meets the shortage itself (std::bad_alloc).
//
// A value that nobody holds any more is let go of at once with its image, made or not.
class PendingCompressions {
public:
    struct Bound {
        // Values whose bytes are still to be made, at most.
        int values = 3;
        // The bytes of the images held for them, at most (asked each time a value is stored);
        // none: no bound on bytes.
        std::function<qint64()> bytes;
    };
    // `made` runs each time a value's bytes are made, on the thread that made them.
    explicit PendingCompressions(Bound bound, std::function<void()> made = {});
    ~PendingCompressions();
    PendingCompressions(const PendingCompressions&) = delete;
    PendingCompressions& operator=(const PendingCompressions&) = delete;

    // What a value's bytes are made from.
    struct Source {
        // The pixels, premultiplied ARGB32 without metadata, valid premultiplied data.
        QImage image;
        // The edit whose image `image` is, when it has not taken every row: the rows of a strip are
        // taken before the strip is written.
        std::shared_ptr<CopyOnWriteImage> unfinished;
        // The value whose strips the unchanged ones are; made first when its bytes are made later.
        // None: every strip is written.
        std::optional<PngData> basis;
        // basis's strips, at hand once its bytes are made.
        std::shared_ptr<const PngEncoder::StripIndex> basisStrips;
        // The rows that differ from basis's, [first, last) each, in order.
        std::vector<std::pair<int, int>> rows;
        // Without a basis: whether every pixel is opaque.
        bool opaque = false;
    };
    // A value whose bytes are those PngEncoder::encode makes of source.image, made later. `strips`
    // is filled in with the strips of those bytes before any reader can read them. Nothing when
    // the bound is reached and memory to make the oldest value ran out: memory stays bounded, and
    // the caller refuses what it was to store, as it does any edit it cannot store.
    std::optional<PngData> store(Source source, std::shared_ptr<PngEncoder::StripIndex> strips);

    // Values whose bytes are still to be made, and the bytes of the images held for them.
    int count() const;
    qint64 heldBytes() const;
    // The image standing for a value still to be made, with the strips its bytes will have and the
    // value it is an edit of; a null image when png is no such value or its image is not whole yet
    // (an edit's being completed: the basis is known all the same).
    struct Held {
        QImage image;
        std::shared_ptr<const PngEncoder::StripIndex> strips;
        // The value whose strips the unchanged ones are, when it is an edit's: its pixels differ
        // from the edit's in the rows the edit changed.
        std::optional<PngData> basis;
    };
    Held held(const PngData& png) const;

    // Makes every value queued, on this thread (a value whose making fails stays queued), and
    // waits for what the background thread was making to end.
    void makeAll();
    // While paused, no value is made in the background (the one under way ends).
    void setPaused(bool paused);
    // The values queued may be needed by nobody now (no project is open): the one the background is
    // making stops between two strips, without waiting for it, and is let go of; those nobody holds
    // any more go with it. A value still held (a copy on the clipboard) is made later, as ever, the
    // strips already written kept.
    void stop();

    // Thrown by the background's work when stop asked it to end.
    struct Stopped : std::exception {
        const char* what() const noexcept override { return "stopped"; }
    };
    // Whether stop asked the background's work that this thread runs to end.
    static bool stopRequested();
    // For tests: runs before each strip is written, on the thread writing it, with whether that
    // thread gives way. Applies to every instance; an empty function removes it.
    static void setBeforeEachStripForTesting(std::function<void(bool givesWay)> hook);

private:
    class Compression;
    struct Queue;

    void run();

    const Bound bound_;
    const std::shared_ptr<Queue> queue_;
    std::thread thread_;
};
