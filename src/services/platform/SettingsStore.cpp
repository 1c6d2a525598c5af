#include "services/platform/SettingsStore.h"
#include "support/ThreadName.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The keys whose values differ between the two (present in one only, or different).
std::set<QString> keysThatDiffer(const SettingsSnapshot& a, const SettingsSnapshot& b)
{
    std::set<QString> keys;
    for (const auto& [key, value] : a.values()) {
        const auto other = b.values().find(key);
        if (other == b.values().end() || other->second != value)
            keys.insert(key);
    }
    for (const auto& [key, value] : b.values()) {
        if (!a.contains(key))
            keys.insert(key);
    }
    return keys;
}

// What the file holds, with each of the keys made to differ from `after`: the write sets each
// that `after` has and removes each that it has not.
SettingsSnapshot namingEach(const SettingsSnapshot& inFile, const SettingsSnapshot& after, const std::set<QString>& keys)
{
    auto values = std::make_shared<SettingsSnapshot::Values>(inFile.values());
    for (const QString& key : keys) {
        if (after.contains(key))
            values->erase(key);
        else
            values->try_emplace(key);
    }
    return SettingsSnapshot(std::move(values));
}

}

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

bool SettingsStore::flush()
{
    Lock lock(mutex_);
    requestLocked(lock);
    return waitForWrites(lock);
}

bool SettingsStore::finish()
{
    Lock lock(mutex_);
    requested_ = changes_;
    ++requests_;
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
    return waitForWrites(lock);
}

QStringList SettingsStore::unwrittenKeys() const
{
    const Lock lock(mutex_);
    QStringList keys;
    for (const QString& key : keysThatDiffer(inFile_, values_))
        keys << key;
    return keys;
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
    // What the old location could not take is not written here.
    done_ = requested_ = changes_;
    failedAtRequest_.reset();
    keysOfFailedWrites_.clear();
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
    ++requests_;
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

bool SettingsStore::waitForWrites(Lock& lock)
{
    // A write that fails from here on was tried for what this caller waits for.
    const std::uint64_t request = requests_;
    bool written = true;
    ++waiters_;
    while (done_ < requested_) {
        if (failedAtRequest_ && *failedAtRequest_ >= request) {
            written = false;
            break;
        }
        if (writing_ || thread_.joinable() || stopping_)
            written_.wait(lock);
        else
            writeOnce(lock);
    }
    --waiters_;
    return written;
}

bool SettingsStore::writeIsDue() const
{
    return done_ < requested_ && !writing_ && (!failedAtRequest_ || *failedAtRequest_ < requests_);
}

void SettingsStore::writeOnce(Lock& lock)
{
    const SettingsSnapshot after = values_;
    const SettingsSnapshot before
        = keysOfFailedWrites_.empty() ? inFile_ : namingEach(inFile_, after, keysOfFailedWrites_);
    const QString location = location_;
    const std::uint64_t upTo = changes_;
    const std::uint64_t request = requests_;
    const std::function<void()> beforeWrite = beforeWrite_;
    writing_ = true;
    lock.unlock();
    if (beforeWrite)
        beforeWrite();
    const bool written = file_.write(location, before, after);
    lock.lock();
    if (location != location_) {
        // The file went elsewhere meanwhile (tests only): what it holds is what was read there.
    } else if (written) {
        inFile_ = after;
        done_ = std::max(done_, upTo);
        failedAtRequest_.reset();
        keysOfFailedWrites_.clear();
    } else {
        // The file holds what it held; the changes wait for the next request.
        failedAtRequest_ = request;
        keysOfFailedWrites_.merge(keysThatDiffer(before, after));
    }
    writing_ = false;
    written_.notify_all();
    wake_.notify_all();
}

void SettingsStore::run()
{
    nameThisThread("sc-settings");
    Lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || writeIsDue(); });
        if (writeIsDue())
            writeOnce(lock);
        else if (stopping_)
            return;
    }
}
