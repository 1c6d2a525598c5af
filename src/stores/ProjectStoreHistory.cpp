/*
 * Records snapshots of open projects as history steps and moves a project between them. Undo and
 * redo only pick a target entry; restoreHistory then puts its snapshot into the open project,
 * makes that project active and selects the entry. The session is saved after an appended step or
 * a restore.
 */
#include "stores/ProjectStore.h"

void ProjectStore::recordHistory(const QUuid& projectID, const QString& title, const QString& symbolName)
{
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return;
    // Only an appended step saves the session; an unchanged one still signals listeners, an
    // ignored one does nothing.
    switch (histories_.record(projectID, title, symbolName, openProjects_[size_t(*index)])) {
    case ProjectHistories::Recorded::ignored:
        return;
    case ProjectHistories::Recorded::unchanged:
        emit historiesChanged();
        return;
    case ProjectHistories::Recorded::appended:
        statusLine_.commandRan();
        emit historiesChanged();
        persistAutosavedSession();
        return;
    }
}

void ProjectStore::undo(const QUuid& projectID)
{
    // First, so that unfinished work on the canvas becomes a step of its own before we move.
    announceProjectChange(projectID);
    if (const std::optional<QUuid> target = histories_.undoTarget(projectID))
        restoreHistory(projectID, *target);
}

void ProjectStore::redo(const QUuid& projectID)
{
    // First, so that unfinished work on the canvas becomes a step of its own before we move.
    announceProjectChange(projectID);
    if (const std::optional<QUuid> target = histories_.redoTarget(projectID))
        restoreHistory(projectID, *target);
}

void ProjectStore::restoreHistory(const QUuid& projectID, const QUuid& entryID)
{
    announceProjectChange(projectID);
    // Looked up after the announcement, which may add a step: the id still names the right entry
    // where an earlier index might not.
    const std::optional<int> entryIndex = histories_.entryIndex(projectID, entryID);
    if (!entryIndex)
        return;
    const std::optional<int> openIndex = projectIndex(projectID);
    if (!openIndex)
        return;
    {
        const ProjectHistories::Restoring restoring(histories_);
        const QString entryTitle = histories_.all().at(projectID).entries[size_t(*entryIndex)].title;
        setOpenProject(*openIndex, histories_.snapshotToRestore(projectID, *entryIndex, openProjects_[size_t(*openIndex)]));
        setActiveProjectID(projectID);

        histories_.select(projectID, *entryIndex);
        emit historiesChanged();
        setStatusMessage(QStringLiteral("Restored ") + entryTitle);
    }
    // Outside the block, so the guard is destroyed before the session is saved.
    persistAutosavedSession();
}
