#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// The program's user-defaults store: QSettings of organisation and application "Sablecrest"
// (~/.config/Sablecrest/Sablecrest.conf). The INI file keeps no types, so the readers below
// accept the text forms that QSettings writes and treat anything else as "not that kind".
namespace UserDefaults {

// The store. A settings file that is not a regular file of a sensible size (a pipe, a device,
// a huge file) is renamed aside with ".unreadable" first: QSettings would block on it or read
// it whole.
std::unique_ptr<QSettings> open();

// The files QSettings reads for this store: the application's, then the organisation's.
QStringList filePaths();

// true/false, or nothing when the key is absent or holds anything but a Boolean
// (a stored "true" or "false" text counts as a Boolean; "1", "yes" and the like do not).
std::optional<bool> boolValue(const QSettings& settings, const QString& key);

// An integer, or nothing when absent or not an integer.
std::optional<qint64> integerValue(const QSettings& settings, const QString& key);

// A text value, or nothing when absent or not text.
std::optional<QString> stringValue(const QSettings& settings, const QString& key);

// The bytes of a data value (text values count, as their UTF-8), or nothing when absent.
std::optional<QByteArray> dataValue(const QSettings& settings, const QString& key);

// Stores and flushes at once, so a crash right after a change keeps it.
void setValue(const QString& key, const QVariant& value);

// One long-lived handle on the store for values that change many times a second (a slider
// drag assigns a tool setting on every tick). A value is visible to every QSettings of this
// process at once; the file is written once the changes have rested for a moment, when the
// application quits and when the writer goes, so an assignment never waits on the disk.
class DeferredWriter : public QObject {
public:
    explicit DeferredWriter(int restMilliseconds = 1000);
    ~DeferredWriter() override;
    DeferredWriter(const DeferredWriter&) = delete;
    DeferredWriter& operator=(const DeferredWriter&) = delete;

    void setValue(const QString& key, const QVariant& value);
    // Writes what is pending now.
    void flush();

private:
    std::unique_ptr<QSettings> settings_;
    QTimer restTimer_;
};

}
