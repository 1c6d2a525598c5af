/*
 * Names the recovery file this program writes, holds the claims on files it took over, and merges
 * several recovered sessions into one. The claim made in the constructor governs the rest: without
 * it, nothing left behind is claimed. Call removeTakenOver only once the restored work is in this
 * program's own file.
 */
#include "stores/parts/RecoveryFiles.h"

#include "services/io/AppPersistenceService.h"

#include <algorithm>

RecoveryFiles::RecoveryFiles(bool persistenceEnabled)
    : folder_(AppPersistenceService::autosaveFolderPath())
{
    if (persistenceEnabled)
        own_ = RecoveryFileClaim::claimFirstFree(folder_);
}

QString RecoveryFiles::fileName() const
{
    return own_ ? own_->fileName() : QString::fromLatin1(AppPersistenceService::firstSessionFileName);
}

QString RecoveryFiles::path() const
{
    // Without a folder the path is empty, not a file name at the root.
    return folder_.isEmpty() ? QString() : folder_ + QLatin1Char('/') + fileName();
}

std::vector<RecoveryFileClaim> RecoveryFiles::claimLeftBehind() const
{
    if (!own_)
        return {};
    return RecoveryFileClaim::claimLeftBehind(folder_);
}

void RecoveryFiles::removeTakenOver()
{
    // The file names come from the claims, so the files go before the list is cleared.
    for (const RecoveryFileClaim& claim : takenOver_)
        AppPersistenceService::clearAutosavedSession(folder_, claim.fileName());
    takenOver_.clear();
}

void RecoveryFiles::removeAll()
{
    AppPersistenceService::clearAutosavedSession(folder_, fileName());
    removeTakenOver();
}

PaintAutosaveSession RecoveryFiles::merged(std::vector<PaintAutosaveSession> sessions)
{
    PaintAutosaveSession merged;
    for (PaintAutosaveSession& session : sessions) {
        // Skipped whole, so an empty session sets neither the active project nor the date.
        if (session.projects.empty())
            continue;
        // Runs before the loop below moves the projects out. An active ID that names none of the
        // session's projects gives way to the first one: projects A and B with active C give A.
        if (merged.projects.empty()) {
            const bool activeIsOpen = std::any_of(session.projects.begin(), session.projects.end(), [&](const PaintProject& p) {
                return session.activeProjectID && p.id == *session.activeProjectID;
            });
            merged.activeProjectID = activeIsOpen ? session.activeProjectID : session.projects.front().id;
            merged.savedAt = session.savedAt;
        }
        // A program that ended after it had written the work it took over, before it removed the
        // files it took it from, leaves the same projects twice.
        for (PaintProject& project : session.projects) {
            // Whole projects are compared, not IDs, so two differing versions under one ID both
            // stay.
            if (std::find(merged.projects.begin(), merged.projects.end(), project) == merged.projects.end())
                merged.projects.push_back(std::move(project));
        }
        merged.histories.merge(session.histories);
        merged.savedProjectFingerprints.merge(session.savedProjectFingerprints);
    }
    return merged;
}
