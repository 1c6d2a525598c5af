#include "services/platform/SettingsStore.h"

#include <QCoreApplication>

#include <algorithm>

SettingsStore::SettingsStore(File file)
    : file_(std::move(file))
{
}

SettingsStore::~SettingsStore() { finish(); }

SettingsSnapshot SettingsStore::snapshot()
{
    const QString location = file_.location();
    Lock lock(mutex_);
    loadIfNeeded(lock, location);
    return values_;
}

void SettingsStore::setValue(const QString& key, const QVariant& value, Write when)
{
    const QString location = file_.location();
    Lock lock(mutex_);
    loadIfNeeded(lock, location);
    auto values = std::make_shared<SettingsSnapshot::Values>(values_.values());
    (*values)[key] = value;
    change(lock, std::move(values), when);
}

void SettingsStore::remove(const QString& key)
{
    const QString location = file_.location();
    Lock lock(mutex_);
    loadIfNeeded(lock, location);
    if (!values_.contains(key))
        return;
    auto values = std::make_shared<SettingsSnapshot::Values>(values_.values());
    values->erase(key);
    change(lock, std::move(values), Write::now);
}

void SettingsStore::removeAll()
{
    const QString location = file_.location();
    Lock lock(mutex_);
    loadIfNeeded(lock, location);
    change(lock, std::make_shared<const SettingsSnapshot::Values>(), Write::now);
}

void SettingsStore::requestWrite()
{
    Lock lock(mutex_);
    requestLocked(lock);
}

void SettingsStore::flush()
{
    Lock lock(mutex_);
    requestLocked(lock);
    waitForWrites(lock);
}

void SettingsStore::finish()
{
    Lock lock(mutex_);
    requested_ = changes_;
    if (thread_.joinable()) {
        stopping_ = true;
        ++waiters_;
        wake_.notify_all();
        // Changes made while the thread ends are left to the lines below, not to a new thread.
        std::thread ending = std::move(thread_);
        lock.unlock();
        ending.join();
        lock.lock();
        --waiters_;
        stopping_ = false;
        requested_ = changes_;
    }
    waitForWrites(lock);
}

void SettingsStore::setBeforeWriteHook(std::function<void()> hook)
{
    const Lock lock(mutex_);
    beforeWrite_ = std::move(hook);
}

bool SettingsStore::isAwaited() const
{
    const Lock lock(mutex_);
    return waiters_ > 0;
}

void SettingsStore::loadIfNeeded(Lock& lock, const QString& location)
{
    if (loaded_ && location == location_)
        return;
    if (loaded_) {
        requestLocked(lock);
        waitForWrites(lock);
        if (location == location_)
            return; // another thread moved to it meanwhile
    }
    // Read once: from here on every read is answered from memory.
    values_ = file_.read(location);
    inFile_ = values_;
    location_ = location;
    loaded_ = true;
}

void SettingsStore::change(Lock& lock, std::shared_ptr<const SettingsSnapshot::Values> values, Write when)
{
    values_ = SettingsSnapshot(std::move(values));
    ++changes_;
    if (when == Write::now)
        requestLocked(lock);
}

void SettingsStore::requestLocked(Lock& lock)
{
    requested_ = changes_;
    if (done_ >= requested_)
        return;
    if (thread_.joinable()) {
        wake_.notify_all();
        return;
    }
    if (stopping_)
        return; // finish() writes it once the thread has ended
    if (QCoreApplication::instance()) {
        thread_ = std::thread([this] { run(); });
        if (file_.threadStarted)
            file_.threadStarted();
        return;
    }
    waitForWrites(lock);
}

void SettingsStore::waitForWrites(Lock& lock)
{
    ++waiters_;
    while (done_ < requested_) {
        if (writing_ || thread_.joinable() || stopping_)
            written_.wait(lock);
        else
            writeOnce(lock);
    }
    --waiters_;
}

void SettingsStore::writeOnce(Lock& lock)
{
    const SettingsSnapshot before = inFile_;
    const SettingsSnapshot after = values_;
    const QString location = location_;
    const std::uint64_t upTo = changes_;
    const std::function<void()> beforeWrite = beforeWrite_;
    writing_ = true;
    lock.unlock();
    if (beforeWrite)
        beforeWrite();
    file_.write(location, before, after);
    lock.lock();
    // The file went elsewhere meanwhile (tests only): what it holds is what was read there.
    if (location == location_)
        inFile_ = after;
    done_ = std::max(done_, upTo);
    writing_ = false;
    written_.notify_all();
    wake_.notify_all();
}

void SettingsStore::run()
{
    Lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || (done_ < requested_ && !writing_); });
        if (done_ < requested_ && !writing_)
            writeOnce(lock);
        else if (stopping_)
            return;
    }
}
