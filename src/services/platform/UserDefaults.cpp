#include "services/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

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

std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Sablecrest"), QStringLiteral("Sablecrest"));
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
    : settings_(std::make_unique<QuietSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Sablecrest"), QStringLiteral("Sablecrest")))
{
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
