/*
 * Keeps an undo history per project id: full project snapshots and the index of the current one.
 * record appends a step; undoTarget and redoTarget name the neighbouring entry, entryIndex turns
 * that id into a position, snapshotToRestore builds the project to show and select moves the
 * index. While a Restoring object lives, record does nothing, so putting a snapshot back does not
 * become a new step. recovered and recoveryHistories leave histories_ alone and work on the maps
 * passed in.
 */
#include "stores/parts/ProjectHistories.h"

#include "stores/RecoveryPayload.h"

#include <algorithm>
#include <set>

PaintHistoryState ProjectHistories::of(const QUuid& projectID) const
{
    const auto it = histories_.find(projectID);
    return it == histories_.end() ? PaintHistoryState{} : it->second;
}

// The entries after the selected one are cut before the comparison, so an unchanged project drops
// its redo steps as well. Example: with five entries and index 2, three remain, the new one is
// appended and the index becomes 3.
ProjectHistories::Recorded ProjectHistories::record(const QUuid& projectID, const QString& title,
                                                    const QString& symbolName, const PaintProject& project)
{
    if (isRestoringHistory_)
        return Recorded::ignored;
    // Edited in place: copying a long history on every stroke would cost more than the stroke.
    PaintHistoryState& state = histories_[projectID];
    const int lastIndex = int(state.entries.size()) - 1;
    if (state.selectedIndex < lastIndex)
        state.entries.resize(size_t(std::max(state.selectedIndex + 1, 0)));

    // Layers compare their PNG buffers by pointer first, so an unchanged project costs little.
    if (!state.entries.empty() && state.entries.back().project == project)
        return Recorded::unchanged;
    state.entries.push_back(PaintHistoryEntry{QUuid::createUuid(), title, symbolName, project});
    state.selectedIndex = int(state.entries.size()) - 1;
    return Recorded::appended;
}

// An index of 0 is the first state, with nothing before it. The size check keeps index - 1 inside
// the entries.
std::optional<QUuid> ProjectHistories::undoTarget(const QUuid& projectID) const
{
    const auto it = histories_.find(projectID);
    if (it == histories_.end() || it->second.selectedIndex < 1)
        return std::nullopt;
    const PaintHistoryState& state = it->second;
    if (size_t(state.selectedIndex) > state.entries.size())
        return std::nullopt;
    return state.entries[size_t(state.selectedIndex - 1)].id;
}

std::optional<QUuid> ProjectHistories::redoTarget(const QUuid& projectID) const
{
    const auto it = histories_.find(projectID);
    if (it == histories_.end())
        return std::nullopt;
    const PaintHistoryState& state = it->second;
    // The size is cast to int before subtracting: for an empty history that gives -1, where size_t
    // would wrap to a huge number.
    if (state.selectedIndex < 0 || state.selectedIndex >= int(state.entries.size()) - 1)
        return std::nullopt;
    return state.entries[size_t(state.selectedIndex + 1)].id;
}

std::optional<int> ProjectHistories::entryIndex(const QUuid& projectID, const QUuid& entryID) const
{
    const auto it = histories_.find(projectID);
    if (it == histories_.end())
        return std::nullopt;
    const std::vector<PaintHistoryEntry>& entries = it->second.entries;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&entryID](const PaintHistoryEntry& e) { return e.id == entryID; });
    if (entry == entries.end())
        return std::nullopt;
    return int(entry - entries.begin());
}

// The project and index must exist, as entryIndex confirms; at() throws otherwise. The id and file
// URL stay those of the open project, since a snapshot may date from before it was saved
// elsewhere.
PaintProject ProjectHistories::snapshotToRestore(const QUuid& projectID, int entryIndex,
                                                 const PaintProject& current) const
{
    PaintProject restored = histories_.at(projectID).entries.at(size_t(entryIndex)).project;
    restored.id = projectID;
    restored.fileURL = current.fileURL;
    return restored;
}

// The index is stored unchecked, and an unknown project gets an empty history, so pass a position
// found by entryIndex.
void ProjectHistories::select(const QUuid& projectID, int entryIndex)
{
    histories_[projectID].selectedIndex = entryIndex;
}

// The flag is a plain bool shared by all projects, not a count: do not nest these, as the end of
// the inner one would turn recording back on.
ProjectHistories::Restoring::Restoring(ProjectHistories& histories)
    : histories_(histories)
{
    histories_.isRestoringHistory_ = true;
}

ProjectHistories::Restoring::~Restoring() { histories_.isRestoringHistory_ = false; }

// Compares the selected snapshot with the whole project; an unknown project or an index out of
// range gives false.
bool ProjectHistories::selects(const QUuid& projectID, const PaintProject& project) const
{
    const auto it = histories_.find(projectID);
    if (it == histories_.end())
        return false;
    const PaintHistoryState& state = it->second;
    return state.selectedIndex >= 0 && size_t(state.selectedIndex) < state.entries.size()
        && state.entries[size_t(state.selectedIndex)].project == project;
}

bool ProjectHistories::holdsOnly(const QUuid& projectID, const QString& title) const
{
    const auto it = histories_.find(projectID);
    return it != histories_.end() && it->second.entries.size() == 1 && it->second.entries.front().title == title;
}

void ProjectHistories::forget(const QUuid& projectID) { histories_.erase(projectID); }

// Each project gets a history, a fresh one if histories are not kept, none was stored or trimming
// leaves none.
std::map<QUuid, PaintHistoryState> ProjectHistories::recovered(const std::vector<PaintProject>& projects,
                                                              const std::map<QUuid, PaintHistoryState>& stored,
                                                              bool keepsHistories, int limit)
{
    std::map<QUuid, PaintHistoryState> restored;
    for (const PaintProject& project : projects) {
        // Two open copies of one package share an id; the first one's history is kept.
        if (restored.count(project.id))
            continue;
        std::optional<PaintHistoryState> kept;
        if (keepsHistories) {
            const auto it = stored.find(project.id);
            if (it != stored.end())
                kept = it->second.trimmedForRecovery(limit);
        }
        restored.emplace(project.id, normalizedRecoveredHistory(kept, project));
    }
    return restored;
}

// Guarantees a valid selected entry that equals the open project. An unusable history is replaced
// by a single entry; otherwise all entries take the project's id and URL, and the selected
// snapshot is overwritten with the project itself.
PaintHistoryState ProjectHistories::normalizedRecoveredHistory(const std::optional<PaintHistoryState>& history,
                                                               const PaintProject& project)
{
    if (!history || history->entries.empty() || history->selectedIndex < 0
        || history->selectedIndex >= int(history->entries.size())) {
        PaintHistoryState fresh;
        fresh.entries.push_back(PaintHistoryEntry{QUuid::createUuid(), QStringLiteral("Recovered Project"),
                                                  QStringLiteral("clock.arrow.circlepath"), project});
        fresh.selectedIndex = 0;
        return fresh;
    }
    PaintHistoryState normalized = *history;
    for (PaintHistoryEntry& entry : normalized.entries) {
        entry.project.id = project.id;
        entry.project.fileURL = project.fileURL;
    }
    normalized.entries[size_t(normalized.selectedIndex)].project = project;
    return normalized;
}

// Chooses which histories go into the recovery file. The projects and saved fingerprints count
// toward the budget but are not cut here, so if they exceed it alone, every history goes and the
// result is empty.
std::map<QUuid, PaintHistoryState> ProjectHistories::recoveryHistories(
    const std::map<QUuid, PaintHistoryState>& histories, const std::vector<PaintProject>& projects,
    const std::map<QUuid, ProjectFingerprint>& savedProjectFingerprints, int maxEntriesPerProject,
    qint64 maximumPayloadByteCount)
{
    std::map<QUuid, PaintHistoryState> kept;
    if (maxEntriesPerProject < 2)
        return kept;

    std::set<QUuid> projectIDs;
    for (const PaintProject& project : projects)
        projectIDs.insert(project.id);
    for (const auto& [id, history] : histories) {
        if (!projectIDs.count(id))
            continue;
        std::optional<PaintHistoryState> cut = history.trimmedForRecovery(maxEntriesPerProject);
        // A single entry offers nothing to undo or redo, so it is not worth its bytes.
        if (cut && cut->entries.size() >= 2)
            kept.emplace(id, std::move(*cut));
    }

    qint64 total = 0;
    for (const PaintProject& project : projects)
        total += recoveryPayloadByteCount(project);
    for (const auto& [id, fingerprint] : savedProjectFingerprints)
        total += fingerprint.size();
    std::map<QUuid, qint64> payloads;
    for (const auto& [id, history] : kept) {
        payloads[id] = recoveryPayloadByteCount(history);
        total += payloads[id];
    }

    // Histories are cut one entry at a time, always from the longest (the larger payload
    // among equals), from the end farther from the current step, until the sum fits.
    while (total > maximumPayloadByteCount && !kept.empty()) {
        auto picked = kept.begin();
        for (auto it = std::next(kept.begin()); it != kept.end(); ++it) {
            const size_t count = it->second.entries.size();
            const size_t pickedCount = picked->second.entries.size();
            if (count > pickedCount || (count == pickedCount && payloads[it->first] > payloads[picked->first]))
                picked = it;
        }
        PaintHistoryState& history = picked->second;
        // Cutting a history of two would leave one useless entry, so it is dropped whole.
        if (history.entries.size() < 3) {
            total -= payloads[picked->first];
            payloads.erase(picked->first);
            kept.erase(picked);
            continue;
        }
        // Example: ten entries with index 7 have 7 before and 2 after, so the oldest goes and the
        // index becomes 6. With at least three entries, the side chosen holds at least one, so the
        // current step is never removed.
        const int before = history.selectedIndex;
        const int after = int(history.entries.size()) - 1 - history.selectedIndex;
        bool removeFirst = before > after;
        if (before == after) {
            const qint64 first = recoveryPayloadByteCount(history.entries.front().project);
            const qint64 last = recoveryPayloadByteCount(history.entries.back().project);
            // At equal distance the end with more bytes goes, and the oldest entry if those are
            // equal too.
            removeFirst = !(first < last);
        }
        qint64 removed = 0;
        if (removeFirst) {
            removed = recoveryPayloadByteCount(history.entries.front().project);
            history.entries.erase(history.entries.begin());
            // Everything moved down by one, so this keeps the same entry selected.
            history.selectedIndex -= 1;
        } else {
            removed = recoveryPayloadByteCount(history.entries.back().project);
            history.entries.pop_back();
        }
        // Buffers shared between snapshots were counted once per entry, so subtracting one entry's
        // full count keeps both sums exact.
        payloads[picked->first] -= removed;
        total -= removed;
    }
    return kept;
}
