#include "models/pixels/BackgroundImages.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/png/PngEncoder.h"
#include "support/ParallelStrips.h"

#include <algorithm>

namespace {

// The stop flag of the job the background thread runs; null elsewhere.
thread_local const std::atomic<bool>* stopOfThisThread = nullptr;

// The work this thread runs, and for which object.
struct WorkOfThisThread {
    const BackgroundImages* owner = nullptr;
    std::uint64_t since = 0;
};
thread_local WorkOfThisThread workOfThisThread;

}

class BackgroundImages::Work {
public:
    Work(const BackgroundImages* owner, std::uint64_t since)
        : previous_(workOfThisThread)
    {
        workOfThisThread = {owner, since};
    }
    ~Work() { workOfThisThread = previous_; }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

private:
    const WorkOfThisThread previous_;
};

std::uint64_t BackgroundImages::sinceLocked() const
{
    return workOfThisThread.owner == this ? workOfThisThread.since : drains_;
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
        queued_.push_back(Job{png, std::move(make), std::move(completion), sinceLocked()});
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
        {
            const Work work(this, job->since);
            make(*job, true);
            if (afterEachJob_)
                afterEachJob_();
        }
        lock.lock();
        takenOver_.erase(job);
        changed_.notify_all();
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
    constexpr auto atOnce = std::chrono::steady_clock::time_point::min();
    std::unique_lock lock(mutex_);
    paused_ = false;
    const std::uint64_t drain = ++drains_;
    changed_.notify_all(); // the pause lifted
    for (;;) {
        // Retries due later run now, once: those scheduled before this drain, or since by work
        // that was. What they schedule in turn is this drain's own, not waited for again.
        bool forced = false;
        for (Retry& retry : retries_) {
            if (retry.since < drain) {
                retry.at = atOnce;
                retry.since = drain;
                forced = true;
            }
        }
        if (forced)
            changed_.notify_all();
        const bool idle = queued_.empty() && !underWay_ && takenOver_.empty() && !retryUnderWay_
            && std::none_of(retries_.begin(), retries_.end(), [&](const Retry& retry) { return retry.at == atOnce; })
            && released_.empty() && afterReleasing_.empty() && !releasing_;
        if (idle)
            break;
        changed_.wait(lock);
    }
    changed_.notify_all();
}

void BackgroundImages::cancel(std::function<void()> afterwards)
{
    std::deque<Job> dropped;
    std::vector<Retry> retries;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queued_);
        retries.swap(retries_);
        stopUnderWay_.store(true);
    }
    // The jobs' images go here, before what runs after the releases.
    dropped.clear();
    retries.clear();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !underWay_ && takenOver_.empty(); });
        stopUnderWay_.store(false);
        if (afterwards && !stopping_)
            afterReleasing_.push_back(std::move(afterwards));
    }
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

void BackgroundImages::retryLater(std::chrono::milliseconds delay, std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        retries_.push_back(Retry{std::chrono::steady_clock::now() + delay, std::move(task), sinceLocked()});
    }
    changed_.notify_all();
}

bool BackgroundImages::stopRequested()
{
    return stopOfThisThread && stopOfThisThread->load(std::memory_order_relaxed);
}

void BackgroundImages::run()
{
    stopOfThisThread = &stopUnderWay_;
    // What runs here is waited for only now and then: the window's thread comes first.
    ParallelStrips::lowerThisThread();
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto retryDue = [&] {
            const auto now = std::chrono::steady_clock::now();
            return std::find_if(retries_.begin(), retries_.end(), [&](const Retry& retry) { return retry.at <= now; });
        };
        const auto ready = [&] {
            return stopping_ || !released_.empty() || !afterReleasing_.empty() || (!paused_ && !queued_.empty())
                || retryDue() != retries_.end();
        };
        if (retries_.empty()) {
            changed_.wait(lock, ready);
        } else {
            const auto next = std::min_element(retries_.begin(), retries_.end(),
                                               [](const Retry& a, const Retry& b) { return a.at < b.at; })->at;
            changed_.wait_until(lock, next, ready);
            if (!ready())
                continue;
        }
        if (stopping_)
            return;
        if (const auto due = retryDue(); due != retries_.end() && released_.empty() && afterReleasing_.empty()) {
            const std::function<void()> task = std::move(due->task);
            const std::uint64_t since = due->since;
            retries_.erase(due);
            retryUnderWay_ = true;
            lock.unlock();
            {
                const Work work(this, since);
                task();
            }
            lock.lock();
            retryUnderWay_ = false;
            changed_.notify_all();
            continue;
        }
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
        {
            const Work work(this, underWay_->since);
            make(*underWay_, false);
            // Before the job counts as ended: whoever drains the jobs finds this done too.
            if (afterEachJob_)
                afterEachJob_();
        }
        lock.lock();
        underWay_.reset();
        changed_.notify_all();
    }
}
