#include "common/FullDisk.h"
#include "common/SettingsElsewhere.h"
#include "common/WriteGate.h"
#include "models/codecs/JsonCodec.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/RecoveryPreferences.h"
#include "services/platform/SettingsStore.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStore.h"
#include "stores/StoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Another process holds the settings file's lock (as QSettings takes it to write the file), so
// no write of the file can finish: as when the disk is busy with a large write and each sync
// of the file waits its turn. The lock goes when the test lets it go, or after five seconds, so
// that a caller that waits for the write fails the test instead of hanging it.
class SettingsFileHeld {
public:
    SettingsFileHeld()
        : thread_([this] { hold(); })
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~SettingsFileHeld()
    {
        release();
        thread_.join();
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Whether the lock went because nobody let it go in time.
    bool ranOut()
    {
        std::lock_guard lock(mutex_);
        return ranOut_;
    }

private:
    void hold()
    {
        const QString path = UserDefaults::filePaths().front();
        QDir().mkpath(QFileInfo(path).path());
        QLockFile file(path + QStringLiteral(".lock"));
        const bool locked = file.lock();
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        if (locked)
            ranOut_ = !changed_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    bool ranOut_ = false;
    std::thread thread_;
};

class SettingsStoreTest : public PersistentStateTest {};

}

// A change of the settings (a preference, a project opened, a tool setting) and every read of
// them return while the file cannot be written; the file gets the change once it can.
TEST_F(SettingsStoreTest, ChangesAndReadsReturnWhileTheFileCannotBeWritten)
{
    const QUrl poster = QUrl::fromLocalFile(QStringLiteral("/tmp/Poster.sablecrest"));
    // Only to see when a write begins.
    WriteGate writes;
    writes.release();
    UserDefaults::store().setBeforeWriteHook(writes.hook());
    struct Case {
        const char* what;
        std::function<void(ProjectStore&)> change;
        std::function<bool(const SettingsSnapshot&)> written;
    };
    const Case cases[] = {
        {"a preference switched in the settings window",
         [](ProjectStore&) { UserDefaults::setValue(QLatin1String(RecoveryPreferences::keepHistoryKey), false); },
         [](const SettingsSnapshot& s) { return !RecoveryPreferences::keepsHistory(s); }},
        {"a project opened, in the recent projects",
         [&](ProjectStore& store) { store.rememberRecent(poster); },
         [&](const SettingsSnapshot& s) {
             const auto recents = JsonCodec::decodeRecentProjects(
                 UserDefaults::dataValue(s, QStringLiteral("Sablecrest.recents")).value_or(QByteArray()));
             return recents.ok() && recents->size() == 1 && recents->front().url == poster;
         }},
        {"a tool setting, written once it rests",
         [&](ProjectStore& store) {
             const int before = writes.entered();
             store.setBrushSize(41);
             while (writes.entered() == before)
                 QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
         },
         [](const SettingsSnapshot& s) {
             const auto bytes = UserDefaults::dataValue(s, QLatin1String(AppPersistenceService::settingsKey));
             return bytes && PaintAppSettingsCodec::decode(*bytes) && PaintAppSettingsCodec::decode(*bytes)->brushSize == 41;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetPersistentState();
        ProjectStore store(true);
        {
            SettingsFileHeld held;
            c.change(store);
            EXPECT_TRUE(c.written(UserDefaults::snapshot())) << "every reader sees the change at once";
            // Everything that reads the settings, as a start or a new window does.
            ProjectStore another(true);
            EXPECT_TRUE(c.written(UserDefaults::snapshot()));
            EXPECT_FALSE(held.ranOut()) << "the change or a read waited for the file";
        }
        UserDefaults::flush();
        EXPECT_TRUE(c.written(settingsFileOnDisk())) << "the file got the change";
    }
    UserDefaults::store().setBeforeWriteHook({});
}

// An existing user's file, as QSettings wrote it, reads as before; a change is written into it in
// the same form, and keys that this run did not set stay, those another program wrote meanwhile
// too.
TEST_F(SettingsStoreTest, AnExistingFileReadsAsBeforeAndKeepsItsFormAndOtherKeys)
{
    const SettingsElsewhere folder;
    const QString path = UserDefaults::filePaths().front();
    ASSERT_TRUE(path.startsWith(folder.path()));
    PaintAppSettings record;
    record.brushSize = 33;
    {
        QSettings existing(path, QSettings::IniFormat);
        existing.setValue(QLatin1String(RecoveryPreferences::keepHistoryKey), false);
        existing.setValue(QLatin1String(RecoveryPreferences::historyEntryLimitKey), 50);
        existing.setValue(QLatin1String(AppPersistenceService::settingsKey), *PaintAppSettingsCodec::encode(record));
        existing.setValue(QStringLiteral("Elsewhere.kept"), QStringLiteral("by another version"));
    }
    ProjectStore store(true);
    EXPECT_FALSE(RecoveryPreferences::keepsHistory(UserDefaults::snapshot()));
    EXPECT_EQ(RecoveryPreferences::historyEntryLimit(UserDefaults::snapshot()), 50);
    EXPECT_EQ(store.brushSize(), 33);
    QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("Elsewhere.later"), 7);

    UserDefaults::setValue(QLatin1String(RecoveryPreferences::historyEntryLimitKey), 100);
    store.setBrushSize(34);
    store.flushSettings();

    const SettingsSnapshot onDisk = settingsFileOnDisk();
    EXPECT_EQ(onDisk.value(QLatin1String(RecoveryPreferences::historyEntryLimitKey)), QVariant(QStringLiteral("100")));
    EXPECT_EQ(onDisk.value(QLatin1String(RecoveryPreferences::keepHistoryKey)), QVariant(QStringLiteral("false")));
    EXPECT_EQ(onDisk.value(QStringLiteral("Elsewhere.kept")), QVariant(QStringLiteral("by another version")));
    EXPECT_EQ(onDisk.value(QStringLiteral("Elsewhere.later")), QVariant(QStringLiteral("7")));
    const QVariant written = onDisk.value(QLatin1String(AppPersistenceService::settingsKey));
    ASSERT_EQ(written.typeId(), QMetaType::QByteArray) << "kept as bytes";
    const std::optional<PaintAppSettings> decoded = PaintAppSettingsCodec::decode(written.toByteArray());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->brushSize, 34);
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray ini = text.readAll();
    EXPECT_TRUE(ini.startsWith("[General]\n")) << ini.left(200).constData();
    EXPECT_TRUE(ini.contains("\nSablecrest.recoveryHistoryEntryLimit=100\n")) << ini.constData();
}

namespace {

// Waits, polling, until the settings file on disk holds the key, or a generous time is up.
bool eventually(const std::function<bool()>& holds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool eventuallyOnDisk(const QString& key)
{
    return eventually([&key] { return settingsFileOnDisk().contains(key); });
}

}

// A write that fails (a full disk) is not taken for done: a flush says so, the change stays
// pending and is written with the next change, the next flush or the program's end (the store's
// finish), once the disk has room again.
TEST_F(SettingsStoreTest, AFailedWriteStaysPendingAndIsTriedAgain)
{
    const QString kept = QStringLiteral("Test.kept");
    struct Case {
        const char* way;
        // Asks for the next write once the disk has room; answers what it said of it, if it says.
        std::function<std::optional<bool>()> next;
    };
    const Case cases[] = {
        {"the next change",
         []() -> std::optional<bool> {
             UserDefaults::setValue(QStringLiteral("Test.next"), 2);
             EXPECT_TRUE(eventuallyOnDisk(QStringLiteral("Test.next")));
             // The writer counts the file as written just after it is on disk.
             EXPECT_TRUE(eventually([] { return UserDefaults::store().unwrittenKeys().isEmpty(); }));
             return std::nullopt;
         }},
        {"a flush", [] { return std::optional<bool>(UserDefaults::flush()); }},
        {"the program's end", [] { return std::optional<bool>(UserDefaults::store().finish()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        resetPersistentState();
        bool flushedWhileFull = true;
        {
            const FullDisk full; // nothing is checked or printed while it lasts
            UserDefaults::setValue(kept, 1);
            flushedWhileFull = UserDefaults::flush();
        }
        EXPECT_FALSE(flushedWhileFull) << "a flush took a failed write for done";
        EXPECT_FALSE(settingsFileOnDisk().contains(kept));
        EXPECT_EQ(UserDefaults::store().unwrittenKeys(), QStringList{kept});

        const std::optional<bool> said = c.next();
        EXPECT_NE(said, std::optional<bool>(false)) << "a write that went through was said to fail";
        EXPECT_EQ(UserDefaults::integerValue(settingsFileOnDisk(), kept), 1) << "the failed change was not tried again";
        EXPECT_TRUE(UserDefaults::store().unwrittenKeys().isEmpty());
    }
}

// Changes a failed write tried, undone before the next write: the file ends as the settings are,
// not as the failed write had them (the file's writer keeps a failed write's changes for its next
// write to the file).
TEST_F(SettingsStoreTest, WhatAFailedWriteTriedAndWasUndoneIsNotWrittenLater)
{
    struct Case {
        const char* what;
        std::optional<int> before; // on disk before; none: absent
        std::function<void(const QString& key)> failedChange;
    };
    const Case cases[] = {
        {"a value changed, then changed back", 1, [](const QString& key) { UserDefaults::setValue(key, 2); }},
        {"a key added, then removed", std::nullopt, [](const QString& key) { UserDefaults::setValue(key, 2); }},
        {"a key removed, then put back", 1, [](const QString& key) { UserDefaults::remove(key); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetPersistentState();
        const QString key = QStringLiteral("Test.undone");
        if (c.before)
            UserDefaults::setValue(key, *c.before);
        ASSERT_TRUE(UserDefaults::flush());
        bool flushedWhileFull = true;
        {
            const FullDisk full;
            c.failedChange(key);
            flushedWhileFull = UserDefaults::flush();
        }
        EXPECT_FALSE(flushedWhileFull);
        if (c.before)
            UserDefaults::setValue(key, *c.before);
        else
            UserDefaults::remove(key);
        UserDefaults::setValue(QStringLiteral("Test.later"), 3); // a later write, whatever it changes
        EXPECT_TRUE(UserDefaults::flush());
        const SettingsSnapshot onDisk = settingsFileOnDisk();
        EXPECT_EQ(UserDefaults::integerValue(onDisk, key), c.before.has_value() ? std::optional<qint64>(*c.before) : std::nullopt);
        EXPECT_EQ(UserDefaults::integerValue(onDisk, QStringLiteral("Test.later")), 3);
    }
}
