#include "models/PaintHistory.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstdint>

std::optional<PaintHistoryState> PaintHistoryState::trimmedForRecovery(int maxEntries) const
{
    const std::int64_t n = std::int64_t(entries.size());
    const std::int64_t s = selectedIndex;
    const std::int64_t m = maxEntries;
    if (n == 0 || s < 0 || s >= n || m < 1)
        return std::nullopt;
    if (m >= n)
        return *this;

    // A window of m entries around the selected one: with room on both sides it keeps
    // (m - 1) / 2 undo steps and the rest as redo steps; at either end it slides inwards
    // so it still holds m entries.
    const std::int64_t before = (m - 1) / 2;
    std::int64_t start = std::max<std::int64_t>(s - before, 0);
    const std::int64_t end = std::min(start + m, n);
    start = std::max<std::int64_t>(end - m, 0);

    PaintHistoryState trimmed;
    trimmed.entries.assign(entries.begin() + start, entries.begin() + end);
    trimmed.selectedIndex = int(s - start);
    return trimmed;
}

size_t qHash(const PaintHistoryEntry& v, size_t seed) noexcept
{
    return qHashMulti(seed, v.id, v.title, v.symbolName, v.project);
}

size_t qHash(const PaintHistoryState& v, size_t seed) noexcept
{
    seed = qHashRange(v.entries.begin(), v.entries.end(), seed);
    return qHashMulti(seed, v.selectedIndex);
}
