#pragma once

#include "services/platform/SettingsSnapshot.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class SettingsStore;

// The program's user-defaults store: the settings file of organisation and application
// "Sablecrest" (~/.config/Sablecrest/Sablecrest.conf, INI as QSettings writes it), held in memory
// by one SettingsStore for the whole process. Reads and changes never wait for the disk; the
// file is written by the store's own thread, which the application object's end stops after
// writing what is pending. The INI file keeps no types, so the readers below accept the text
// forms that QSettings writes as well as the typed values set in this run, and treat anything
// else as "not that kind".
namespace UserDefaults {

// The values now. The file is read on first use; a settings file that is not a regular file of
// a sensible size (a pipe, a device, a huge file) is renamed aside with ".unreadable" first and
// the defaults are used: QSettings would block on it or read it whole.
SettingsSnapshot snapshot();

// The files read for this store: the application's (the one written), then the organisation's.
QStringList filePaths();

// true/false, or nothing when the key is absent or holds anything but a Boolean
// (a stored "true" or "false" text counts as a Boolean; "1", "yes" and the like do not).
std::optional<bool> boolValue(const SettingsSnapshot& settings, const QString& key);

// An integer, or nothing when absent or not an integer.
std::optional<qint64> integerValue(const SettingsSnapshot& settings, const QString& key);

// A text value, or nothing when absent or not text.
std::optional<QString> stringValue(const SettingsSnapshot& settings, const QString& key);

// The bytes of a data value (text values count, as their UTF-8), or nothing when absent.
std::optional<QByteArray> dataValue(const SettingsSnapshot& settings, const QString& key);

// Changes the value at once for every reader; the writer starts on the file right away, so a
// crash a moment later keeps the change.
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);
// Blocks until the file holds every change made so far (the program is about to end); false
// when the file could not be written (the changes stay pending, and the end of the program says
// on stderr which of them were lost).
bool flush();

// The process's store itself.
SettingsStore& store();

// For values that change many times a second (a slider drag assigns a tool setting on every
// tick): each value is visible to every reader at once, and the file is written once the
// changes have rested for a moment, on flush(), when the application quits and when the writer
// goes, so a drag does not write the file on every tick.
class DeferredWriter : public QObject {
public:
    explicit DeferredWriter(int restMilliseconds = 1000);
    ~DeferredWriter() override;
    DeferredWriter(const DeferredWriter&) = delete;
    DeferredWriter& operator=(const DeferredWriter&) = delete;

    void setValue(const QString& key, const QVariant& value);
    // Blocks until the file holds what is pending; false when it could not be written.
    bool flush();

private:
    QTimer restTimer_;
};

}
