#include "stores/RecoveryWriter.h"

#include "services/io/AppPersistenceService.h"
#include "support/ThreadName.h"

#include <algorithm>
#include <new>

namespace {

// Whether every PNG the session holds has its bytes at hand.
bool bytesAreMade(const PaintAutosaveSession& session)
{
    const auto made = [](const PaintProject& project) { return project.imageBytesAreMade(); };
    if (!std::all_of(session.projects.begin(), session.projects.end(), made))
        return false;
    for (const auto& [id, history] : session.histories) {
        for (const PaintHistoryEntry& entry : history.entries) {
            if (!made(entry.project))
                return false;
        }
    }
    return true;
}

}

RecoveryWriter::RecoveryWriter(QString fileName, QObject* parent)
    : QObject(parent)
    , fileName_(std::move(fileName))
{
    // A queued signal rather than a call posted from the writer's thread: the connection is made
    // here, so nothing of ours crosses threads where only Qt's own locks order it.
    connect(this, &RecoveryWriter::outcomesQueued, this, &RecoveryWriter::deliverOutcomes, Qt::QueuedConnection);
    thread_ = std::thread([this] { run(); });
}

RecoveryWriter::~RecoveryWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ++waiters_;
        // A session waiting to be tried again is tried once more before the end.
        if (!queued_ && retry_)
            queued_ = std::move(retry_);
        retry_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

void RecoveryWriter::submit(const QString& folder, PaintAutosaveSession session, Preparation prepare)
{
    std::optional<Job> replaced;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        // The session that has not started goes, and one waiting to be tried again; their
        // buffers are released outside the lock.
        replaced = queued_ ? std::move(queued_) : std::move(retry_);
        retry_.reset();
        queued_ = Job{folder, std::move(session), std::move(prepare)};
    }
    wake_.notify_all();
}

void RecoveryWriter::waitUntilIdle()
{
    {
        std::unique_lock lock(mutex_);
        ++waiters_;
        if (!queued_ && retry_) {
            queued_ = std::move(retry_);
            retry_.reset();
        }
        // A session waiting for bytes made in the background is written now.
        wake_.notify_all();
        idle_.wait(lock, [this] { return !queued_ && !writing_; });
        --waiters_;
    }
    deliverOutcomes();
}

void RecoveryWriter::close()
{
    std::optional<Job> dropped;
    {
        std::unique_lock lock(mutex_);
        closed_ = true;
        dropped = std::move(queued_);
        queued_.reset();
        retry_.reset();
        ++waiters_;
        idle_.wait(lock, [this] { return !writing_; });
        --waiters_;
    }
    deliverOutcomes();
}

bool RecoveryWriter::isClosed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

void RecoveryWriter::setBeforeWriteHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    beforeWrite_ = std::move(hook);
}

void RecoveryWriter::waitForBytesMadeInBackground(bool waits)
{
    {
        std::lock_guard lock(mutex_);
        waitsForBytes_ = waits;
    }
    wake_.notify_all();
}

void RecoveryWriter::bytesMade()
{
    {
        // Taken so that the writer, about to wait, does not miss the news.
        std::lock_guard lock(mutex_);
    }
    wake_.notify_all();
}

bool RecoveryWriter::holdsSessionWaitingForBytes() const
{
    std::lock_guard lock(mutex_);
    return queued_ && waitsForBytes_ && waiters_ == 0 && !stopping_ && !bytesAreMade(queued_->session);
}

bool RecoveryWriter::isAwaited() const
{
    std::lock_guard lock(mutex_);
    return waiters_ > 0;
}

void RecoveryWriter::run()
{
    nameThisThread("sc-recovery");
    for (;;) {
        Job job;
        std::function<void()> beforeWrite;
        {
            std::unique_lock lock(mutex_);
            const auto retryDue = [this] { return retry_ && std::chrono::steady_clock::now() >= retryAt_; };
            // A session whose bytes the background is still making waits for them, unless a
            // thread waits for the writer: then they are made here.
            const auto startable = [this] {
                return queued_ && (!waitsForBytes_ || waiters_ > 0 || stopping_ || bytesAreMade(queued_->session));
            };
            const auto ready = [&] { return startable() || stopping_ || retryDue(); };
            if (retry_)
                wake_.wait_until(lock, retryAt_, ready);
            else
                wake_.wait(lock, ready);
            if (!queued_ && retryDue() && !stopping_) {
                queued_ = std::move(retry_);
                retry_.reset();
            }
            if (!startable()) {
                if (stopping_ && !queued_)
                    return; // everything queued is written
                continue;
            }
            job = std::move(*queued_);
            queued_.reset();
            writing_ = true;
            beforeWrite = beforeWrite_;
        }
        if (beforeWrite)
            beforeWrite();
        Status outcome = Done{};
        bool outOfMemory = false;
        try {
            if (job.prepare)
                job.prepare(job.session);
            job.prepare = nullptr; // done once, for a retry too
            outcome = AppPersistenceService::writeAutosavedSession(job.folder, fileName_, job.session);
        } catch (const std::bad_alloc&) {
            // The file being written was dropped unfinished; the one before it stays.
            outOfMemory = true;
            outcome = Failure{QStringLiteral("There was not enough memory to write the recovery file. It will be "
                                             "tried again.")};
        }
        std::optional<Job> again;
        if (outOfMemory)
            again = std::move(job);
        // The snapshot's buffers are released before the writer says it is idle.
        job = Job{};
        {
            std::lock_guard lock(mutex_);
            writing_ = false;
            outcomes_.push_back(outcome);
            failures_ = outOfMemory ? failures_ + 1 : 0;
            if (again && !queued_ && !closed_) {
                // Less and less often, up to every few seconds, while memory stays short.
                retryAt_ = std::chrono::steady_clock::now()
                    + std::chrono::milliseconds(std::min(5000, 100 << std::min(failures_, 6)));
                retry_ = std::move(again);
            }
        }
        again.reset();
        idle_.notify_all();
        emit outcomesQueued(QPrivateSignal{});
    }
}

void RecoveryWriter::deliverOutcomes()
{
    std::deque<Status> outcomes;
    {
        std::lock_guard lock(mutex_);
        outcomes.swap(outcomes_);
    }
    for (const Status& outcome : outcomes)
        emit writeFinished(outcome);
}
