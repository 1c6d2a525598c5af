#include "services/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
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
// not deleted (it may be the user's), and the program starts with default settings.
void setAsideIfUnusable(const QString& path)
{
    if (usable(path))
        return;
    QString target = path + setAsideSuffix;
    for (int n = 2; QFile::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + setAsideSuffix + QLatin1Char('.') + QString::number(n);
    // std::rename moves the entry itself: QFile::rename would fall back to copying it.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        qWarning("The settings file %s could not be read and was renamed to %s.", qPrintable(path), qPrintable(target));
    else
        qWarning("The settings file %s can not be read or renamed.", qPrintable(path));
}

// QSettings writes its file from the event loop after every change; during a drag the loop
// turns between ticks, so that would still write (and flush to disk) once per tick. The
// deferred writer decides when to write instead.
class QuietSettings : public QSettings {
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

}

namespace UserDefaults {

QStringList filePaths()
{
    // Where QSettings looks on this platform: the application's file and the organisation's.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {folder + QLatin1Char('/') + organisation + QLatin1Char('/') + application + QStringLiteral(".conf"),
            folder + QLatin1Char('/') + organisation + QStringLiteral(".conf")};
}

std::unique_ptr<QSettings> open()
{
    for (const QString& path : filePaths())
        setAsideIfUnusable(path);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
}

std::optional<bool> boolValue(const QSettings& settings, const QString& key)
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

std::optional<qint64> integerValue(const QSettings& settings, const QString& key)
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

std::optional<QString> stringValue(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<QByteArray> dataValue(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

void setValue(const QString& key, const QVariant& value)
{
    const auto settings = open();
    settings->setValue(key, value);
    settings->sync();
}

}

namespace UserDefaults {

DeferredWriter::DeferredWriter(int restMilliseconds)
{
    for (const QString& path : filePaths())
        setAsideIfUnusable(path);
    settings_ = std::make_unique<QuietSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(restMilliseconds);
    connect(&restTimer_, &QTimer::timeout, this, &DeferredWriter::flush);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DeferredWriter::flush);
}

DeferredWriter::~DeferredWriter() { flush(); }

void DeferredWriter::setValue(const QString& key, const QVariant& value)
{
    settings_->setValue(key, value);
    restTimer_.start();
}

void DeferredWriter::flush()
{
    restTimer_.stop();
    settings_->sync();
}

}
