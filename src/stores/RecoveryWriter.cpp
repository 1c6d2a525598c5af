#include "stores/RecoveryWriter.h"

#include "services/io/AppPersistenceService.h"

RecoveryWriter::RecoveryWriter(QObject* parent)
    : QObject(parent)
{
    thread_ = std::thread([this] { run(); });
}

RecoveryWriter::~RecoveryWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ++waiters_;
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
        // The session that has not started goes; its buffers are released outside the lock.
        replaced = std::move(queued_);
        queued_ = Job{folder, std::move(session), std::move(prepare)};
    }
    wake_.notify_all();
}

void RecoveryWriter::waitUntilIdle()
{
    {
        std::unique_lock lock(mutex_);
        ++waiters_;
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

bool RecoveryWriter::isAwaited() const
{
    std::lock_guard lock(mutex_);
    return waiters_ > 0;
}

void RecoveryWriter::run()
{
    for (;;) {
        Job job;
        std::function<void()> beforeWrite;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return queued_ || stopping_; });
            if (!queued_)
                return; // stopping, and everything queued is written
            job = std::move(*queued_);
            queued_.reset();
            writing_ = true;
            beforeWrite = beforeWrite_;
        }
        if (beforeWrite)
            beforeWrite();
        if (job.prepare)
            job.prepare(job.session);
        const Status outcome = AppPersistenceService::writeAutosavedSession(job.folder, job.session);
        // The snapshot's buffers are released before the writer says it is idle.
        job = Job{};
        {
            std::lock_guard lock(mutex_);
            writing_ = false;
            outcomes_.push_back(outcome);
        }
        idle_.notify_all();
        QMetaObject::invokeMethod(this, &RecoveryWriter::deliverOutcomes, Qt::QueuedConnection);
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
