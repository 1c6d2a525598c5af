#pragma once

#include "services/platform/SettingsSnapshot.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

// The settings file held in memory, written by a thread of its own. Reads and changes work on
// the values in memory and never wait for the disk; each change is handed to the writer, which
// writes the file from a snapshot of the values (a file write syncs it to disk, which can take
// a second while another write keeps the disk busy). One snapshot is written at a time; changes
// made meanwhile go into the next. The file is read once, on first use, and again only when its
// location changes (tests move the user's folders).
//
// A write that fails (a full disk) leaves its changes pending: the file is taken to hold what it
// held before, and the changes are tried again with the next write anyone asks for (a change,
// requestWrite, flush, finish), not before, so a disk that stays full is not written in a loop.
//
// The thread runs only while an application object exists: it is started by a write, and the
// owner stops it, with finish(), before the application goes. Without an application object a
// write happens on the caller's thread. Safe to use from any thread.
class SettingsStore {
public:
    struct File {
        // Where the file is now.
        std::function<QString()> location;
        // What the file at that location holds.
        std::function<SettingsSnapshot(const QString& location)> read;
        // Brings the file at the location from `before` (what it was last read or written as)
        // to `after`, and syncs it; false when the file could not be written (it then holds
        // what it held before).
        std::function<bool(const QString& location, const SettingsSnapshot& before, const SettingsSnapshot& after)> write;
        // Called each time the writer's thread starts.
        std::function<void()> threadStarted;
    };

    explicit SettingsStore(File file);
    // Writes what is pending and stops the thread.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    SettingsSnapshot snapshot();

    // When a change reaches the file: at once (the writer starts on it now), or with the next
    // write anyone asks for (requestWrite, flush, another change).
    enum class Write { now, withTheNext };
    void setValue(const QString& key, const QVariant& value, Write when = Write::now);
    void remove(const QString& key);
    void removeAll();

    // Has the writer write what is pending, without waiting for it.
    void requestWrite();
    // Blocks until the file holds every change made so far; false when a write tried for them
    // failed (the changes stay pending).
    bool flush();
    // Flushes, then stops the thread (a later write starts it again). False as flush.
    bool finish();
    // The keys whose values the file does not hold as they are now (changed or removed since
    // the file last took them).
    QStringList unwrittenKeys() const;

    // Tests only: runs on the writing thread right before each write, to hold one open.
    void setBeforeWriteHook(std::function<void()> hook);
    // Whether some thread waits for the writer now (tests hold a write until then).
    bool isAwaited() const;

private:
    using Lock = std::unique_lock<std::mutex>;

    // Reads the file when nothing was read yet or its location changed, after writing what the
    // old location still waits for.
    void loadIfNeeded(Lock& lock, const QString& location);
    void change(Lock& lock, std::shared_ptr<const SettingsSnapshot::Values> values, Write when);
    // Asks for everything changed so far to be written; starts the thread if needed.
    void requestLocked(Lock& lock);
    // Blocks until everything asked for is written (or writes it here, without a thread); false
    // when a write begun since the last request failed.
    bool waitForWrites(Lock& lock);
    // Whether a write is due: something asked for is not written, and it was asked for again
    // since the last write failed.
    bool writeIsDue() const;
    // Writes the newest values once, with the lock released meanwhile.
    void writeOnce(Lock& lock);
    void run();

    const File file_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    bool loaded_ = false;
    QString location_;
    SettingsSnapshot values_;
    SettingsSnapshot inFile_; // what the file holds, as far as this store knows
    std::uint64_t changes_ = 0;
    std::uint64_t requested_ = 0;
    std::uint64_t done_ = 0;
    // Counts the requests for a write; a failed write keeps the count it began at, and is tried
    // again once the count has moved on.
    std::uint64_t requests_ = 0;
    std::optional<std::uint64_t> failedAtRequest_;
    // The keys failed writes tried to change. The file's writer may keep such a write's changes to
    // make with its next one (QSettings does): the next write names each of these keys, so that
    // none is written as a failed write had it.
    std::set<QString> keysOfFailedWrites_;
    bool writing_ = false;
    bool stopping_ = false;
    int waiters_ = 0;
    std::function<void()> beforeWrite_;
    std::thread thread_;
};
