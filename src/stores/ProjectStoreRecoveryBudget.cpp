/*
 * Cuts the undo histories meant for a recovery file until they and the open projects fit a byte
 * budget. The projects and their fingerprints count toward the sum but are not cut, so the sum can
 * stay above the budget with no history left.
 */
#include "stores/ProjectStore.h"

#include "stores/RecoveryPayload.h"

#include <set>

std::map<QUuid, PaintHistoryState> ProjectStore::recoveryHistories(
    const std::map<QUuid, PaintHistoryState>& histories, const std::vector<PaintProject>& projects,
    const std::map<QUuid, QByteArray>& savedProjectFingerprints, int maxEntriesPerProject,
    qint64 maximumPayloadByteCount)
{
    std::map<QUuid, PaintHistoryState> kept;
    // A history needs two entries to offer a step, so a smaller limit keeps none; the same floor
    // applies after the trimming below.
    if (maxEntriesPerProject < 2)
        return kept;

    std::set<QUuid> projectIDs;
    for (const PaintProject& project : projects)
        projectIDs.insert(project.id);
    for (const auto& [id, history] : histories) {
        if (!projectIDs.count(id))
            continue;
        std::optional<PaintHistoryState> cut = history.trimmedForRecovery(maxEntriesPerProject);
        if (cut && cut->entries.size() >= 2)
            kept.emplace(id, std::move(*cut));
    }

    qint64 total = 0;
    for (const PaintProject& project : projects)
        total += RecoveryPayload::byteCount(project);
    for (const auto& [id, fingerprint] : savedProjectFingerprints)
        total += fingerprint.size();
    std::map<QUuid, qint64> payloads;
    for (const auto& [id, history] : kept) {
        payloads[id] = RecoveryPayload::byteCount(history);
        total += payloads[id];
    }

    // Histories are cut one entry at a time, always from the longest (the larger payload
    // among equals), from the end farther from the current step, until the sum fits.
    while (total > maximumPayloadByteCount && !kept.empty()) {
        // Entry counts of 5, 5 and 3 with payloads of 10, 20 and 90 pick the second; a full tie
        // keeps the earlier one in the map.
        auto picked = kept.begin();
        for (auto it = std::next(kept.begin()); it != kept.end(); ++it) {
            const size_t count = it->second.entries.size();
            const size_t pickedCount = picked->second.entries.size();
            if (count > pickedCount || (count == pickedCount && payloads[it->first] > payloads[picked->first]))
                picked = it;
        }
        PaintHistoryState& history = picked->second;
        // Two entries cannot lose one and still offer a step, so the whole history goes.
        if (history.entries.size() < 3) {
            total -= payloads[picked->first];
            payloads.erase(picked->first);
            kept.erase(picked);
            continue;
        }
        // With 6 entries and selectedIndex 4, before is 4 and after is 1: the first entry goes and
        // the index becomes 3. In the middle, the larger end goes, the first on equal sizes. With
        // three or more entries, the current one is not at the end that is cut.
        const int before = history.selectedIndex;
        const int after = int(history.entries.size()) - 1 - history.selectedIndex;
        bool removeFirst = before > after;
        if (before == after) {
            const qint64 first = RecoveryPayload::byteCount(history.entries.front().project);
            const qint64 last = RecoveryPayload::byteCount(history.entries.back().project);
            removeFirst = !(first < last);
        }
        qint64 removed = 0;
        if (removeFirst) {
            removed = RecoveryPayload::byteCount(history.entries.front().project);
            history.entries.erase(history.entries.begin());
            history.selectedIndex -= 1;
        } else {
            removed = RecoveryPayload::byteCount(history.entries.back().project);
            history.entries.pop_back();
        }
        payloads[picked->first] -= removed;
        total -= removed;
    }
    return kept;
}
