#include "services/platform/UserDefaults.h"

#include "services/platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cstdio>

namespace {

const QString organisation = QStringLiteral("Sablecrest");
const QString application = QStringLiteral("Sablecrest");
const QString setAsideSuffix = QStringLiteral(".unreadable");

// The program stores a few small records there (settings, recent projects, preferences).
constexpr qint64 largestSettingsFile = qint64(4) << 20;

bool usable(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return true; // nothing there (or nothing that can be read): QSettings starts empty
    return S_ISREG(info.st_mode) && info.st_size <= largestSettingsFile;
}

// QSettings reads its files whole and blocks on a pipe: a pipe, a device or an oversized file
// in their place would hang or exhaust the program before any window shows. It is renamed,
// not deleted (it may be the user's), and the program starts with default settings. Answers
// whether it was set aside.
bool setAsideIfUnusable(const QString& path)
{
    if (usable(path))
        return false;
    QString target = path + setAsideSuffix;
    for (int n = 2; QFile::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + setAsideSuffix + QLatin1Char('.') + QString::number(n);
    // std::rename moves the entry itself: QFile::rename would fall back to copying it.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
        qWarning("The settings file %s could not be read and was renamed to %s.", qPrintable(path), qPrintable(target));
        return true;
    }
    qWarning("The settings file %s can not be read or renamed.", qPrintable(path));
    return false;
}

// The organisation's file beside the application's folder: .../Sablecrest.conf.
QString organisationFile(const QString& applicationFile)
{
    return QFileInfo(applicationFile).absolutePath() + QStringLiteral(".conf");
}

// What QSettings of the organisation and application reads, in its order of precedence: the
// application's file, the organisation's, then the system-wide ones.
SettingsSnapshot readFiles(const QString& applicationFile)
{
    const QString organisationsFile = organisationFile(applicationFile);
    for (const QString& path : {applicationFile, organisationsFile})
        setAsideIfUnusable(path);
    auto values = std::make_shared<SettingsSnapshot::Values>();
    const auto overlay = [&values](const QSettings& settings) {
        for (const QString& key : settings.allKeys())
            (*values)[key] = settings.value(key);
    };
    overlay(QSettings(QSettings::NativeFormat, QSettings::SystemScope, organisation, application));
    overlay(QSettings(organisationsFile, QSettings::IniFormat));
    overlay(QSettings(applicationFile, QSettings::IniFormat));
    return SettingsSnapshot(std::move(values));
}

// QSettings merges the changes into the file as it is on disk, so keys another program wrote
// meanwhile stay. It writes a new file that replaces the old one: a write that fails (a full
// disk) leaves the old file as it was.
bool writeFile(const QString& path, const SettingsSnapshot& before, const SettingsSnapshot& after)
{
    // A file that became unusable is set aside, and the new one gets every value.
    const SettingsSnapshot base = setAsideIfUnusable(path) ? SettingsSnapshot() : before;
    QSettings file(path, QSettings::IniFormat);
    // Every value removed: nothing stays, whoever wrote it.
    if (after.isEmpty())
        file.clear();
    for (const auto& [key, value] : base.values()) {
        if (!after.contains(key))
            file.remove(key);
    }
    for (const auto& [key, value] : after.values()) {
        const auto old = base.values().find(key);
        if (old == base.values().end() || old->second != value)
            file.setValue(key, value);
    }
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    qWarning("The settings file %s could not be written.", qPrintable(path));
    return false;
}

// The last word on the settings: what the file could not take even now is lost with the process.
void finishWrites()
{
    SettingsStore& store = UserDefaults::store();
    if (store.finish())
        return;
    qWarning("The settings file %s could not be written; these settings are lost: %s.",
             qPrintable(UserDefaults::filePaths().front()), qPrintable(store.unwrittenKeys().join(QStringLiteral(", "))));
}

}

namespace UserDefaults {

QStringList filePaths()
{
    // Where QSettings looks on this platform: the application's file and the organisation's.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString applicationFile
        = folder + QLatin1Char('/') + organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
    return {applicationFile, organisationFile(applicationFile)};
}

SettingsStore& store()
{
    // Never destroyed with the static objects: its thread is stopped while Qt still runs, by
    // the application object's end, and nothing is left to write after that.
    static SettingsStore* const instance = new SettingsStore(SettingsStore::File{
        [] { return filePaths().front(); },
        readFiles,
        writeFile,
        [] { qAddPostRoutine(finishWrites); },
    });
    return *instance;
}

SettingsSnapshot snapshot() { return store().snapshot(); }

std::optional<bool> boolValue(const SettingsSnapshot& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> integerValue(const SettingsSnapshot& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok);
        if (ok)
            return n;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> stringValue(const SettingsSnapshot& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<QByteArray> dataValue(const SettingsSnapshot& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

void setValue(const QString& key, const QVariant& value) { store().setValue(key, value); }

void remove(const QString& key) { store().remove(key); }

bool flush() { return store().flush(); }

}

namespace UserDefaults {

DeferredWriter::DeferredWriter(int restMilliseconds)
{
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(restMilliseconds);
    connect(&restTimer_, &QTimer::timeout, this, [] { store().requestWrite(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [] { store().requestWrite(); });
}

DeferredWriter::~DeferredWriter()
{
    if (restTimer_.isActive())
        store().requestWrite();
}

void DeferredWriter::setValue(const QString& key, const QVariant& value)
{
    store().setValue(key, value, SettingsStore::Write::withTheNext);
    restTimer_.start();
}

bool DeferredWriter::flush()
{
    restTimer_.stop();
    return store().flush();
}

}
