#include "stores/ProjectStore.h"

#include "models/pixels/PixelCache.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/RecoveryPreferences.h"
#include "services/platform/UserDefaults.h"
#include "stores/RecoveryWriter.h"


void ProjectStore::persistAutosavedSession()
{
    if (!persistenceEnabled_ || recoveryWritesBlocked_)
        return;
    PaintAutosaveSession session;
    session.projects = openProjects_;
    if (activeProjectID_) {
        if (activeIndex())
            session.activeProjectID = activeProjectID_;
        else if (!openProjects_.empty())
            session.activeProjectID = openProjects_.front().id;
    }
    session.savedProjectFingerprints = savedState_.fingerprints();
    session.histories = histories_.all();
    session.savedAt = QDateTime::currentDateTimeUtc();
    // The session shares every PNG buffer with the open projects and histories: handing it
    // over copies no pixels, and the writer encodes it while the editor goes on. The histories
    // are cut to the recovery preferences on the writer's thread too; the preferences are the
    // ones in force now (the settings window changes one, then asks for a rewrite), read from
    // the settings in memory.
    recoveryWriter().submit(AppPersistenceService::autosaveFolderPath(), std::move(session),
                            [defaults = UserDefaults::snapshot()](PaintAutosaveSession& written) {
                                written.histories = RecoveryPreferences::keepsHistory(defaults)
                                    ? ProjectHistories::recoveryHistories(
                                          written.histories, written.projects, written.savedProjectFingerprints,
                                          RecoveryPreferences::historyEntryLimit(defaults), recoveryPayloadBudget)
                                    : std::map<QUuid, PaintHistoryState>{};
                            });
}

RecoveryWriter& ProjectStore::recoveryWriter()
{
    if (!recoveryWriter_) {
        recoveryWriter_ = std::make_unique<RecoveryWriter>();
        // Bytes still to be made are the pixel cache's to make, below the editor's threads: the
        // writer waits for them rather than make them beside the editor.
        recoveryWriter_->waitForBytesMadeInBackground(true);
        pixels_->tellWhenMadeInBackground(recoveryWriter_.get(),
                                          [writer = recoveryWriter_.get()] { writer->bytesMade(); });
        connect(recoveryWriter_.get(), &RecoveryWriter::writeFinished, this, [this](const Status& written) {
            if (statusLine_.recoveryWriteFinished(written))
                emit statusMessageChanged();
        });
    }
    return *recoveryWriter_;
}

void ProjectStore::waitForRecoveryWrites()
{
    if (recoveryWriter_)
        recoveryWriter_->waitUntilIdle();
}

void ProjectStore::finishRecoverySession()
{
    recoveryWritesBlocked_ = true;
    waitForRecoveryWrites();
}

void ProjectStore::endRecoverySession()
{
    recoveryWritesBlocked_ = true;
    // Waited for first: a write that finished after the deletion would bring the file back.
    if (recoveryWriter_)
        recoveryWriter_->close();
    AppPersistenceService::clearAutosavedSession();
}

void ProjectStore::restoreAutosavedSession()
{
    const SettingsSnapshot defaults = UserDefaults::snapshot();
    if (!RecoveryPreferences::restoresOnLaunch(defaults))
        return;
    AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession();
    if (read.outcome == AppPersistenceService::AutosaveReadOutcome::unreadable) {
        // Keep what could not be read: the next write would otherwise replace it.
        const Result<QString> keptAt = AppPersistenceService::setAsideUnreadableSession();
        if (keptAt) {
            setStatusMessage(QStringLiteral("Restore failed: the recovery file could not be read (%1). It was kept as %2")
                                 .arg(read.problem, keptAt.value()), StatusKind::failure);
        } else {
            recoveryWritesBlocked_ = true;
            setStatusMessage(QStringLiteral("Restore failed: the recovery file could not be read (%1) and could not "
                                            "be moved aside (%2). Autosave is off until the next start.")
                                 .arg(read.problem, keptAt.error()), StatusKind::failure);
        }
        return;
    }
    if (!read.session || read.session->projects.empty())
        return;
    PaintAutosaveSession& session = *read.session;

    const bool keeps = RecoveryPreferences::keepsHistory(defaults);
    std::map<QUuid, PaintHistoryState> restoredHistories = ProjectHistories::recovered(
        session.projects, session.histories, keeps, RecoveryPreferences::historyEntryLimit(defaults));

    const QUuid firstID = session.projects.front().id;
    bool activeIsOpen = false;
    for (const PaintProject& project : session.projects)
        activeIsOpen = activeIsOpen || (session.activeProjectID && project.id == *session.activeProjectID);
    const bool hadHistories = !session.histories.empty();

    setOpenProjects(std::move(session.projects));
    setActiveProjectID(activeIsOpen ? session.activeProjectID : std::optional<QUuid>(firstID));
    histories_.replaceAll(std::move(restoredHistories));
    emit historiesChanged();
    savedState_.replaceAll(std::move(session.savedProjectFingerprints));
    newProjectNames_.updateUntitledCountersFromRecoveredProjects(openProjects_);
    setStatusMessage(keeps && hadHistories ? QStringLiteral("Restored autosaved work and history")
                                           : QStringLiteral("Restored autosaved work"));
}
