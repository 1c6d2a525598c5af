/*
 * Reads Booleans from the user defaults and builds check boxes that write their state back.
 */
#include "views/settings/DefaultsToggle.h"

#include "services/platform/UserDefaults.h"

#include <QCheckBox>

bool defaultsBool(const QString& key, bool fallback)
{
    const SettingsSnapshot settings = UserDefaults::snapshot();
    return UserDefaults::boolValue(settings, key).value_or(fallback);
}

QCheckBox* makeDefaultsToggle(const QString& title, const QString& key, bool fallback, QWidget* parent)
{
    auto* toggle = new QCheckBox(title, parent);
    toggle->setChecked(defaultsBool(key, fallback));
    // Connected after the first setChecked, so merely showing a fallback of true does not store
    // it.
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [key](bool on) { UserDefaults::setValue(key, on); });
    return toggle;
}
