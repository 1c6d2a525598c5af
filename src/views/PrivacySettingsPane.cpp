/*
 * Builds a settings pane with a single section, which explains what usage data is shared, and one
 * checkbox for it.
 */
#include "views/PrivacySettingsPane.h"

#include "services/AppAnalyticsService.h"
#include "views/DefaultsToggle.h"

#include <QCheckBox>

PrivacySettingsPane::PrivacySettingsPane(QWidget* parent)
    : SettingsPane(parent)
{
    addSection(QStringLiteral("Analytics"),
               QStringLiteral("Helps improve Sablecrest by sharing anonymous first-launch, app version, and "
                              "feature-usage events. Filenames, images, prompts, account details, and persistent "
                              "identifiers are never included."));
    // The key comes from the analytics service, so the checkbox and the service cannot end up
    // using different names.
    shareUsage_ = makeDefaultsToggle(QStringLiteral("Share anonymous usage data"),
                                     QString::fromLatin1(AppAnalyticsService::consentKey), true);
    addRow(shareUsage_);
}
