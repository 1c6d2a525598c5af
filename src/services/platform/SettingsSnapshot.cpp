/*
 * Both constructors put a map behind the shared pointer, an empty one if given null, so the
 * readers dereference it unchecked.
 */
#include "services/platform/SettingsSnapshot.h"

#include <QSettings>

SettingsSnapshot::SettingsSnapshot()
    : values_(std::make_shared<const Values>())
{
}

SettingsSnapshot::SettingsSnapshot(std::shared_ptr<const Values> values)
    : values_(values ? std::move(values) : std::make_shared<const Values>())
{
}

SettingsSnapshot SettingsSnapshot::of(const QSettings& settings)
{
    // Filled while still mutable; the snapshot then holds it as const.
    auto values = std::make_shared<Values>();
    for (const QString& key : settings.allKeys())
        (*values)[key] = settings.value(key);
    return SettingsSnapshot(std::move(values));
}

QVariant SettingsSnapshot::value(const QString& key) const
{
    const auto found = values_->find(key);
    // An invalid QVariant can also be a stored value; contains() tells the two apart.
    return found == values_->end() ? QVariant() : found->second;
}

bool SettingsSnapshot::contains(const QString& key) const { return values_->count(key) != 0; }

QStringList SettingsSnapshot::keys() const
{
    QStringList keys;
    for (const auto& entry : *values_)
        keys.append(entry.first);
    return keys;
}
