#pragma once

#include "models/png/PngData.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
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
// asked: an edit's image completed after its encoding, a decode asked for ahead of its use. A
// job makes its PNG's image and keeps it in the cache; a thread that needs the image before then
// takes the job over if it has not begun, or waits for it. A job taken over is under way until it
// ends, as one the background thread runs: nobody makes its image a second time meanwhile.
//
// A job that throws (the memory for its image could not be had) ends there: its image is made
// by the next thread that needs it, which meets the shortage itself, unless the job asks to be
// tried again later (retryLater).
//
// Destroying this waits for the jobs under way and drops the others: no thread of it outlives it.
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
        // Set when a later edit superseded the PNG before its image was kept.
        std::shared_ptr<std::atomic<bool>> superseded;
    };

    // Makes a PNG's image: in the background, or (true) for a thread that waits for it.
    using Make = std::function<void(bool waitedFor)>;
    // Queues `make` for png, unless a job for png is queued or under way. `completion` is set when
    // the job completes an edit's image (see completing()).
    void add(const PngData& png, Make make, Completion completion = {});
    // Whether a job for png is queued or under way.
    bool has(const PngData& png) const;
    // Runs png's job on this thread if it has not begun, or waits for it to end; false when there
    // is none.
    bool finish(const PngData& png);
    // The edit's image a job queued or under way completes as png's image; none when no job
    // completes one for png.
    Completion completing(const PngData& png) const;
    // Drops the images on this object's thread, ahead of any job: the last reference to a large
    // image returns its memory to the system, which the thread letting go of it need not wait for.
    void release(std::vector<QImage> images);
    // Waits until no job is queued or under way and every image given to release is dropped (and
    // what was to run after them has run). A retry scheduled by then, or later by a job or retry
    // that was, runs at once (see retryLater).
    void drain();
    // Drops the jobs not begun (a thread that needs one of their images makes it) and waits for
    // those under way. Then `afterwards` runs on this object's thread once every image given to
    // release by then is dropped.
    void cancel(std::function<void()> afterwards = {});
    // While paused, no job begins in the background (the one under way ends); a thread that needs
    // a job's image takes the job over as ever.
    void setPaused(bool paused);

    // Runs `task` on this object's thread once `delay` has passed (a job that met a shortage adds
    // itself again this way). cancel drops it, and drain runs it at once, without waiting for any
    // it schedules in turn: one scheduled by a job under way when drain began is run too, while
    // its own retries are not, so a job that keeps failing does not hold drain forever.
    void retryLater(std::chrono::milliseconds delay, std::function<void()> task);

    // Whether cancel asks the job this thread runs in the background to stop: a long job looks
    // between its steps and throws Stopped, leaving its work to whoever needs it next. Always false
    // on other threads, and for a job a thread took over (it is that thread's to finish).
    static bool stopRequested();
    struct Stopped : std::exception {
        const char* what() const noexcept override { return "stopped"; }
    };

private:
    struct Job {
        PngData png;
        Make make;
        Completion completion;
        // The number of drains begun before the work that queued this (see Work).
        std::uint64_t since = 0;
    };
    // What a thread runs for this object, a job or a retry: the work it queues or schedules in
    // turn is as old as it is. A drain runs every retry older than itself once, at once, and
    // makes the work that retry queues its own, which it does not wait for again.
    class Work;
    // The age of new work: that of the work this thread runs for this object, else the drains
    // begun so far. With the mutex held.
    std::uint64_t sinceLocked() const;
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
    std::list<Job> takenOver_; // run by the threads that finish them
    std::vector<std::function<void()>> afterReleasing_;
    struct Retry {
        std::chrono::steady_clock::time_point at;
        std::function<void()> task;
        std::uint64_t since = 0;
    };
    std::vector<Retry> retries_;
    bool retryUnderWay_ = false;
    std::uint64_t drains_ = 0;
    // Set while cancel waits for the job under way.
    std::atomic<bool> stopUnderWay_{false};
    std::vector<QImage> released_;
    bool releasing_ = false;
    bool stopping_ = false;
    bool paused_ = false;
    std::thread thread_;
};
