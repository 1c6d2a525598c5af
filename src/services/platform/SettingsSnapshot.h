#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

class QSettings;

// The user's settings as they stood at one moment, key by key. Taking one copies nothing (the
// values are shared), and reading it waits for nobody: later changes make a new one.
class SettingsSnapshot {
public:
    using Values = std::map<QString, QVariant>;

    SettingsSnapshot();
    explicit SettingsSnapshot(std::shared_ptr<const Values> values);
    // Everything the settings object reads, its fallbacks included (a file read directly).
    static SettingsSnapshot of(const QSettings& settings);

    // The value, or an invalid QVariant when the key is absent.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    bool isEmpty() const { return values_->empty(); }
    QStringList keys() const;
    const Values& values() const { return *values_; }
    const std::shared_ptr<const Values>& shared() const { return values_; }

private:
    std::shared_ptr<const Values> values_;
};
