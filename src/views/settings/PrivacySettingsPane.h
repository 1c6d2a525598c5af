#pragma once

#include "views/settings/SettingsPane.h"

class QCheckBox;

// The Privacy pane: the one switch for anonymous usage events, read before every event.
class PrivacySettingsPane : public SettingsPane {
    Q_OBJECT

public:
    explicit PrivacySettingsPane(QWidget* parent = nullptr);

    QCheckBox* shareUsageDataToggle() const { return shareUsage_; }

private:
    QCheckBox* shareUsage_ = nullptr;
};
