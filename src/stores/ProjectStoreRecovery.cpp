#include "stores/ProjectStore.h"

#include "models/pixels/PixelCache.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/RecoveryPreferences.h"
#include "services/platform/UserDefaults.h"
#include "stores/RecoveryWriter.h"

#include <QFileInfo>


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
    recoveryWriter().submit(recoveryFiles_.folder(), std::move(session),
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
        recoveryWriter_ = std::make_unique<RecoveryWriter>(recoveryFiles_.fileName());
        // Bytes still to be made are the pixel cache's to make, below the editor's threads: the
        // writer waits for them rather than make them beside the editor.
        recoveryWriter_->waitForBytesMadeInBackground(true);
        pixels_->tellWhenMadeInBackground(recoveryWriter_.get(),
                                          [writer = recoveryWriter_.get()] { writer->bytesMade(); });
        connect(recoveryWriter_.get(), &RecoveryWriter::writeFinished, this, [this](const Status& written) {
            // Every write holds every open project: the work restored from the files of programs
            // that have ended is in this one's own file now.
            if (written.ok())
                recoveryFiles_.removeTakenOver();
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
    // The questions about unsaved work covered the projects restored from other programs' files.
    recoveryFiles_.removeAll();
}

std::optional<PaintAutosaveSession> ProjectStore::readRecoveryFile(const QString& path, bool own, QString& problem)
{
    AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession(path);
    if (read.outcome != AppPersistenceService::AutosaveReadOutcome::unreadable)
        return std::move(read.session);
    // Keep what could not be read: this program's next write would otherwise replace it.
    const Result<QString> keptAt = AppPersistenceService::setAsideUnreadableSession(path);
    QString message;
    if (keptAt) {
        message = QStringLiteral("Restore failed: the recovery file could not be read (%1). It was kept as %2")
                      .arg(read.problem, keptAt.value());
    } else if (own) {
        recoveryWritesBlocked_ = true;
        message = QStringLiteral("Restore failed: the recovery file could not be read (%1) and could not be moved "
                                 "aside (%2). Autosave is off until the next start.")
                      .arg(read.problem, keptAt.error());
    } else {
        // Another program's file, which this one never writes: it stays for the next start.
        message = QStringLiteral("Restore failed: the recovery file %1 could not be read (%2) and could not be moved "
                                 "aside (%3).")
                      .arg(QFileInfo(path).fileName(), read.problem, keptAt.error());
    }
    if (problem.isEmpty())
        problem = message;
    return std::nullopt;
}

void ProjectStore::restoreAutosavedSession()
{
    const SettingsSnapshot defaults = UserDefaults::snapshot();
    if (!RecoveryPreferences::restoresOnLaunch(defaults))
        return;
    // This program's own file (a run before it had it), then those of programs that have ended
    // without a quit while this one was not running beside them.
    std::vector<PaintAutosaveSession> sessions;
    QString problem;
    if (std::optional<PaintAutosaveSession> own = readRecoveryFile(recoveryFiles_.path(), true, problem))
        sessions.push_back(std::move(*own));
    for (RecoveryFileClaim& left : recoveryFiles_.claimLeftBehind()) {
        std::optional<PaintAutosaveSession> session = readRecoveryFile(left.path(), false, problem);
        if (!session)
            continue;
        if (session->projects.empty())
            AppPersistenceService::clearAutosavedSession(recoveryFiles_.folder(), left.fileName());
        else
            recoveryFiles_.takeOver(std::move(left));
        sessions.push_back(std::move(*session));
    }
    PaintAutosaveSession session = RecoveryFiles::merged(std::move(sessions));
    if (!problem.isEmpty())
        setStatusMessage(problem, StatusKind::failure);
    if (session.projects.empty())
        return;

    const bool keeps = RecoveryPreferences::keepsHistory(defaults);
    const bool hadHistories = !session.histories.empty();
    std::map<QUuid, PaintHistoryState> restoredHistories = ProjectHistories::recovered(
        session.projects, session.histories, keeps, RecoveryPreferences::historyEntryLimit(defaults));

    setOpenProjects(std::move(session.projects));
    setActiveProjectID(session.activeProjectID);
    histories_.replaceAll(std::move(restoredHistories));
    emit historiesChanged();
    savedState_.replaceAll(std::move(session.savedProjectFingerprints));
    newProjectNames_.updateUntitledCountersFromRecoveredProjects(openProjects_);
    if (problem.isEmpty()) {
        setStatusMessage(keeps && hadHistories ? QStringLiteral("Restored autosaved work and history")
                                               : QStringLiteral("Restored autosaved work"));
    }
    // The work of programs that have ended goes into this one's own file at once, on the writer's
    // thread, and their files go once it is there: until then a crash leaves them for the next
    // start, and the claims keep any program starting meanwhile from restoring them again.
    if (recoveryFiles_.hasTakenOver())
        persistAutosavedSession();
}
