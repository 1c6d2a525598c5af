#pragma once

#include "views/settings/SettingsPane.h"

class ProjectStore;
class QCheckBox;
class QComboBox;

// The History & Restore pane: the three recovery preferences. A change of what the recovery
// file keeps rewrites that file at once, so it never holds more than the user now allows.
class HistoryAndRestoreSettingsPane : public SettingsPane {
    Q_OBJECT

public:
    explicit HistoryAndRestoreSettingsPane(ProjectStore& store, QWidget* parent = nullptr);

    QCheckBox* restoreOnLaunchToggle() const { return restore_; }
    QCheckBox* keepHistoryToggle() const { return keepHistory_; }
    QComboBox* entryLimitPicker() const { return limit_; }

private:
    void updateEnablement();
    void rewriteRecovery();

    ProjectStore& store_;
    QCheckBox* restore_ = nullptr;
    QCheckBox* keepHistory_ = nullptr;
    QComboBox* limit_ = nullptr;
};
