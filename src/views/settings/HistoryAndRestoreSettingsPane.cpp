/*
 * Shows the recovery preferences and applies changes to them. Each control is filled from the user
 * defaults before its handlers here are connected, so opening the pane neither stores a value nor
 * rewrites the recovery data. Changing the history switch or the entry limit stores the preference
 * first and then has the project store save again; the restore switch only stores its value and
 * updates what is enabled.
 */
#include "views/settings/HistoryAndRestoreSettingsPane.h"

#include "services/platform/RecoveryPreferences.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStore.h"
#include "views/settings/DefaultsToggle.h"

#include <QCheckBox>
#include <QComboBox>

HistoryAndRestoreSettingsPane::HistoryAndRestoreSettingsPane(ProjectStore& store, QWidget* parent)
    : SettingsPane(parent)
    , store_(store)
{
    addSection(QStringLiteral("Recovery"),
               QStringLiteral("Recovery history stores recent full-project snapshots. Sablecrest may keep fewer "
                              "entries for large projects to keep recovery storage near 256 MB on disk."));
    const QString restoreKey = QString::fromLatin1(RecoveryPreferences::restoreOnLaunchKey);
    const QString keepKey = QString::fromLatin1(RecoveryPreferences::keepHistoryKey);
    const QString limitKey = QString::fromLatin1(RecoveryPreferences::historyEntryLimitKey);

    restore_ = makeDefaultsToggle(QStringLiteral("Restore recovery session on launch"), restoreKey, true);
    addRow(restore_);
    keepHistory_ = makeDefaultsToggle(QStringLiteral("Keep edit history in recovered projects"), keepKey, true);
    addRow(keepHistory_);

    limit_ = new QComboBox;
    for (int option : RecoveryPreferences::historyEntryLimitOptions)
        limit_->addItem(QString::number(option) + QStringLiteral(" steps"), option);
    // A stored number that is none of the choices shows no choice until the user picks one;
    // the key itself is left alone.
    const SettingsSnapshot settings = UserDefaults::snapshot();
    const qint64 stored = UserDefaults::integerValue(settings, limitKey).value_or(25);
    // A number too large for int becomes -1 instead of being cut down to a false match: 4294967321
    // would otherwise turn into 25.
    limit_->setCurrentIndex(limit_->findData(int(stored == int(stored) ? stored : -1)));
    addRow(labelledRow(QStringLiteral("History entries per project"), limit_));

    // Restoring takes effect at the next launch: only its switch's enablement follows it.
    connect(restore_, &QCheckBox::toggled, this, &HistoryAndRestoreSettingsPane::updateEnablement);
    // makeDefaultsToggle connected its own write first, and Qt runs slots in connection order, so
    // the new value is already stored when rewriteRecovery runs.
    connect(keepHistory_, &QCheckBox::toggled, this, [this] {
        updateEnablement();
        rewriteRecovery();
    });
    connect(limit_, &QComboBox::currentIndexChanged, this, [this, limitKey](int index) {
        if (index < 0)
            return;
        // Must come before rewriteRecovery, so that the save finds the new limit in the defaults.
        UserDefaults::setValue(limitKey, limit_->itemData(index).toInt());
        rewriteRecovery();
    });
    updateEnablement();
}

void HistoryAndRestoreSettingsPane::updateEnablement()
{
    // Disabling a control keeps its stored value, which still governs the recovery file.
    keepHistory_->setEnabled(restore_->isChecked());
    // The limit depends on both switches: with restoring off it is disabled even while the history
    // switch stays checked.
    limit_->setEnabled(restore_->isChecked() && keepHistory_->isChecked());
}

void HistoryAndRestoreSettingsPane::rewriteRecovery()
{
    store_.persistSettings();
    store_.persistAutosavedSession();
}
