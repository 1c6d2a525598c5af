#pragma once

#include "models/png/PngData.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CopyOnWriteImage;
namespace PngEncoder {
struct StripIndex;
}

// The full-size images PixelCache makes in the background, one PNG's at a time, in the order
// asked: an edit's image completed once it is stored, a decode asked for ahead of its use. A job
// makes its PNG's image and keeps it in the cache. Its thread gives way to the program's others;
// a thread that needs the image before then never waits for it: it takes the job over if it has
// not begun, or runs it too, at its own priority, beside the background (a job may run on several
// threads at once, and its work is shared or done twice, never waited for). A job taken over is
// under way until it ends, as one the background thread runs: nobody makes its image a second
// time meanwhile.
//
// A job that throws (the memory for its image could not be had) ends there: its image is made
// by the next thread that needs it, which meets the shortage itself.
//
// Destroying this stops the job under way at its next step and waits for it: no thread of it
// outlives it.
class BackgroundImages {
public:
    // `afterEachJob` runs on the thread that ran a job, once it ended, whether it made its image
    // or not.
    explicit BackgroundImages(std::function<void()> afterEachJob = {});
    ~BackgroundImages();
    BackgroundImages(const BackgroundImages&) = delete;
    BackgroundImages& operator=(const BackgroundImages&) = delete;

    // An edit's image a job completes as the decode of the PNG the edit was encoded as, with the
    // strips of that encoding.
    struct Completion {
        std::shared_ptr<const CopyOnWriteImage> image;
        std::shared_ptr<const PngEncoder::StripIndex> strips;
        // When a later edit superseded the PNG before its image was kept (the order the pixel
        // cache's decoded images give supersessions), or 0.
        std::shared_ptr<std::atomic<std::uint64_t>> superseded;
    };

    // Makes a PNG's image: in the background, or (true) for a thread that waits for it.
    using Make = std::function<void(bool waitedFor)>;
    // Queues `make` for png, unless a job for png is queued or under way. `completion` is set when
    // the job completes an edit's image (see completing()).
    void add(const PngData& png, Make make, Completion completion = {});
    // Whether a job for png is queued or under way.
    bool has(const PngData& png) const;
    // Runs png's job on this thread if it has not begun, or beside the background thread running
    // it (a job taken over by another thread is waited for); false when there is none.
    bool finish(const PngData& png);
    // The edit's image a job queued or under way completes as png's image; none when no job
    // completes one for png.
    Completion completing(const PngData& png) const;
    // Drops the images on this object's thread, ahead of any job: the last reference to a large
    // image returns its memory to the system, which the thread letting go of it need not wait for.
    void release(std::vector<QImage> images);
    // Waits until no job is queued or under way and every image given to release is dropped (and
    // what was to run after them has run).
    void drain();
    // Drops the jobs not begun (a thread that needs one of their images makes it) and asks the one
    // under way to stop (stopRequested), without waiting for it. Then `afterwards` runs on this
    // object's thread once every image given to release by then is dropped, after the job under
    // way.
    void cancel(std::function<void()> afterwards = {});
    // While paused, no job begins in the background (the one under way ends); a thread that needs
    // a job's image takes the job over as ever.
    void setPaused(bool paused);

    // Whether cancel asks the job this thread runs in the background to stop: a long job looks
    // between its steps and ends there, keeping nothing, its work left to whoever needs it next.
    // Always false on other threads, and for a job a thread runs itself (it is that thread's to
    // finish).
    static bool stopRequested();

private:
    struct Job {
        PngData png;
        Make make;
        Completion completion;
    };
    void run();
    // Runs the job, which may throw; false when it did.
    static bool make(const Job& job, bool waitedFor);
    // With the mutex held.
    const Job* findLocked(const PngData& png) const;
    const Job* underWayLocked(const PngData& png) const;

    const std::function<void()> afterEachJob_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queued_;
    std::unique_ptr<Job> underWay_;
    std::unique_ptr<Job> leftOver_; // under way as this ended
    std::list<Job> takenOver_; // run by the threads that finish them
    std::vector<std::function<void()>> afterReleasing_;
    // Set while cancel asks the job under way to stop, until it ends.
    std::atomic<bool> stopUnderWay_{false};
    std::vector<QImage> released_;
    bool releasing_ = false;
    bool stopping_ = false;
    bool paused_ = false;
    std::thread thread_;
};
