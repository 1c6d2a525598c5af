#include "models/pixels/BackgroundImages.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/png/PngEncoder.h"
#include "support/ParallelStrips.h"
#include "support/ThreadName.h"

#include <algorithm>

namespace {

// The stop flag of the job the background thread runs; null elsewhere.
thread_local const std::atomic<bool>* stopOfThisThread = nullptr;

}

BackgroundImages::BackgroundImages(std::function<void()> afterEachJob)
    : afterEachJob_(std::move(afterEachJob))
    , thread_([this] { run(); })
{
}

BackgroundImages::~BackgroundImages()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.clear();
        // A long job under way stops at its next step: its work is whoever's needs it next.
        stopUnderWay_.store(true);
    }
    changed_.notify_all();
    thread_.join();
    // The job the thread was running as this ended goes here, on a thread that runs at its own
    // priority: unmapping its images on the thread, which gives way, would keep this one waiting.
    leftOver_.reset();
}

// A job of `png` being made: by the thread, or by a thread that took it over.
const BackgroundImages::Job* BackgroundImages::underWayLocked(const PngData& png) const
{
    if (underWay_ && underWay_->png.sharesBufferWith(png))
        return underWay_.get();
    const auto it = std::find_if(takenOver_.begin(), takenOver_.end(),
                                 [&](const Job& job) { return job.png.sharesBufferWith(png); });
    return it == takenOver_.end() ? nullptr : &*it;
}

const BackgroundImages::Job* BackgroundImages::findLocked(const PngData& png) const
{
    if (const Job* running = underWayLocked(png))
        return running;
    const auto it = std::find_if(queued_.begin(), queued_.end(),
                                 [&](const Job& job) { return job.png.sharesBufferWith(png); });
    return it == queued_.end() ? nullptr : &*it;
}

void BackgroundImages::add(const PngData& png, Make make, Completion completion)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || findLocked(png))
            return;
        queued_.push_back(Job{png, std::move(make), std::move(completion)});
    }
    changed_.notify_all();
}

bool BackgroundImages::has(const PngData& png) const
{
    std::lock_guard lock(mutex_);
    return findLocked(png) != nullptr;
}

BackgroundImages::Completion BackgroundImages::completing(const PngData& png) const
{
    std::lock_guard lock(mutex_);
    const Job* job = findLocked(png);
    return job ? job->completion : Completion{};
}

bool BackgroundImages::make(const Job& job, bool waitedFor)
{
    try {
        job.make(waitedFor);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool BackgroundImages::finish(const PngData& png)
{
    std::unique_lock lock(mutex_);
    const auto queued = std::find_if(queued_.begin(), queued_.end(),
                                     [&](const Job& job) { return job.png.sharesBufferWith(png); });
    if (queued != queued_.end()) {
        // Under way from here on, until it ends: moved, not copied, so it is found where it runs.
        takenOver_.push_back(std::move(*queued));
        queued_.erase(queued);
        const auto job = std::prev(takenOver_.end());
        lock.unlock();
        make(*job, true);
        if (afterEachJob_)
            afterEachJob_();
        lock.lock();
        takenOver_.erase(job);
        changed_.notify_all();
        return true;
    }
    if (underWay_ && underWay_->png.sharesBufferWith(png)) {
        // The background thread gives way to this one: rather than wait for it, this thread does
        // the job as well, at its own priority (an image completed is shared work; a decode is
        // done twice, the first one kept).
        const Job job = *underWay_;
        lock.unlock();
        make(job, true);
        return true;
    }
    if (!underWayLocked(png))
        return false;
    changed_.wait(lock, [&] { return !underWayLocked(png); });
    return true;
}

void BackgroundImages::release(std::vector<QImage> images)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return; // dropped here, as the thread ends
        released_.insert(released_.end(), std::make_move_iterator(images.begin()),
                         std::make_move_iterator(images.end()));
    }
    changed_.notify_all();
}

void BackgroundImages::drain()
{
    std::unique_lock lock(mutex_);
    paused_ = false;
    changed_.notify_all(); // the pause lifted
    changed_.wait(lock, [&] {
        return queued_.empty() && !underWay_ && takenOver_.empty() && released_.empty() && afterReleasing_.empty()
            && !releasing_;
    });
    changed_.notify_all();
}

void BackgroundImages::cancel(std::function<void()> afterwards)
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queued_);
        // The job under way stops at its next step; the thread resets this once it has ended.
        if (underWay_)
            stopUnderWay_.store(true);
        if (afterwards && !stopping_)
            afterReleasing_.push_back(std::move(afterwards));
    }
    // The jobs' images go here, before what runs after the releases.
    dropped.clear();
    changed_.notify_all();
}

void BackgroundImages::setPaused(bool paused)
{
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    changed_.notify_all();
}

bool BackgroundImages::stopRequested()
{
    return stopOfThisThread && stopOfThisThread->load(std::memory_order_relaxed);
}

void BackgroundImages::run()
{
    nameThisThread("sc-images");
    stopOfThisThread = &stopUnderWay_;
    // What runs here is waited for by nobody: the window's thread comes first, and a thread that
    // needs an image does the job itself.
    ParallelStrips::lowerThisThread();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] {
            return stopping_ || !released_.empty() || !afterReleasing_.empty() || (!paused_ && !queued_.empty());
        });
        if (stopping_)
            return;
        if (!released_.empty() || !afterReleasing_.empty()) {
            std::vector<QImage> dropping;
            dropping.swap(released_);
            // What runs after the releases runs once those before it are dropped.
            std::vector<std::function<void()>> then;
            if (dropping.empty())
                then.swap(afterReleasing_);
            releasing_ = true;
            lock.unlock();
            dropping.clear();
            for (const std::function<void()>& task : then)
                task();
            lock.lock();
            releasing_ = false;
            changed_.notify_all();
            continue;
        }
        underWay_ = std::make_unique<Job>(std::move(queued_.front()));
        queued_.pop_front();
        lock.unlock();
        make(*underWay_, false);
        // Before the job counts as ended: whoever drains the jobs finds this done too.
        if (afterEachJob_)
            afterEachJob_();
        lock.lock();
        // Dropped with the lock let go: the last reference to its image may return much memory.
        std::unique_ptr<Job> ended = std::move(underWay_);
        if (!stopping_)
            stopUnderWay_.store(false);
        else
            leftOver_ = std::move(ended); // see the destructor
        lock.unlock();
        ended.reset();
        lock.lock();
        changed_.notify_all();
    }
}
