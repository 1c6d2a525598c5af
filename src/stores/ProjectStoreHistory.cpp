#include "stores/ProjectStore.h"

#include <algorithm>

PaintHistoryState ProjectStore::history(const QUuid& projectID) const
{
    const auto it = histories_.find(projectID);
    return it == histories_.end() ? PaintHistoryState{} : it->second;
}

void ProjectStore::recordHistory(const QUuid& projectID, const QString& title, const QString& symbolName)
{
    // A view reacting to a snapshot being put back must not record it as a new step.
    if (isRestoringHistory_)
        return;
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return;
    const PaintProject& project = openProjects_[size_t(*index)];

    // Edited in place: copying a long history on every stroke would cost more than the stroke.
    PaintHistoryState& state = histories_[projectID];
    const int lastIndex = int(state.entries.size()) - 1;
    if (state.selectedIndex < lastIndex)
        state.entries.resize(size_t(std::max(state.selectedIndex + 1, 0)));

    // Layers compare their PNG buffers by pointer first, so an unchanged project costs little.
    if (!state.entries.empty() && state.entries.back().project == project) {
        emit historiesChanged();
        return;
    }
    state.entries.push_back(PaintHistoryEntry{QUuid::createUuid(), title, symbolName, project});
    state.selectedIndex = int(state.entries.size()) - 1;
    emit historiesChanged();
    persistAutosavedSession();
}

void ProjectStore::undo(const QUuid& projectID)
{
    // First, so that unfinished work on the canvas becomes a step of its own before we move.
    announceProjectChange(projectID);
    const auto it = histories_.find(projectID);
    if (it == histories_.end() || it->second.selectedIndex < 1)
        return;
    const PaintHistoryState& state = it->second;
    if (size_t(state.selectedIndex) > state.entries.size())
        return;
    restoreHistory(projectID, state.entries[size_t(state.selectedIndex - 1)].id);
}

void ProjectStore::redo(const QUuid& projectID)
{
    // First, so that unfinished work on the canvas becomes a step of its own before we move.
    announceProjectChange(projectID);
    const auto it = histories_.find(projectID);
    if (it == histories_.end())
        return;
    const PaintHistoryState& state = it->second;
    if (state.selectedIndex < 0 || state.selectedIndex >= int(state.entries.size()) - 1)
        return;
    restoreHistory(projectID, state.entries[size_t(state.selectedIndex + 1)].id);
}

void ProjectStore::restoreHistory(const QUuid& projectID, const QUuid& entryID)
{
    announceProjectChange(projectID);
    const auto it = histories_.find(projectID);
    if (it == histories_.end())
        return;
    const std::vector<PaintHistoryEntry>& entries = it->second.entries;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&entryID](const PaintHistoryEntry& e) { return e.id == entryID; });
    if (entry == entries.end())
        return;
    const std::optional<int> openIndex = projectIndex(projectID);
    if (!openIndex)
        return;

    isRestoringHistory_ = true;
    const int entryIndex = int(entry - entries.begin());
    const QString entryTitle = entry->title;
    // The snapshot comes back whole, but keeps the project's identity and its current file:
    // undoing past a Save As must not bind the project to its old file again.
    PaintProject restored = entry->project;
    restored.id = projectID;
    restored.fileURL = openProjects_[size_t(*openIndex)].fileURL;
    setOpenProject(*openIndex, std::move(restored));
    setActiveProjectID(projectID);

    histories_[projectID].selectedIndex = entryIndex;
    emit historiesChanged();
    setStatusMessage(QStringLiteral("Restored ") + entryTitle);
    isRestoringHistory_ = false;
    persistAutosavedSession();
}
