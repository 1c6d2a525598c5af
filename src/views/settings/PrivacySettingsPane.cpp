/*
 * Fills the shared pane frame with one section, whose footer describes the shared data, and one
 * switch stored under the analytics service's consent key.
 */
#include "views/settings/PrivacySettingsPane.h"

#include "services/online/AppAnalyticsService.h"
#include "views/settings/DefaultsToggle.h"

#include <QCheckBox>

PrivacySettingsPane::PrivacySettingsPane(QWidget* parent)
    : SettingsPane(parent)
{
    addSection(QStringLiteral("Analytics"),
               QStringLiteral("Helps improve Sablecrest by sharing anonymous first-launch, app version, and "
                              "feature-usage events. Filenames, images, prompts, account details, and persistent "
                              "identifiers are never included."));
    // Taking the key from the service keeps a single definition of its name.
    shareUsage_ = makeDefaultsToggle(QStringLiteral("Share anonymous usage data"),
                                     QString::fromLatin1(AppAnalyticsService::consentKey), true);
    addRow(shareUsage_);
}
