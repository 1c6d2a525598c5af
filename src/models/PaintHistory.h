#pragma once

#include "models/PaintProject.h"

#include <optional>
#include <vector>

// One undo step: the whole project as it was after the action.
struct PaintHistoryEntry {
    QUuid id;
    QString title;
    QString symbolName;
    PaintProject project;

    friend bool operator==(const PaintHistoryEntry&, const PaintHistoryEntry&) = default;
};

// One project's history, oldest first; entries after selectedIndex are the redo steps.
// An empty history has selectedIndex -1.
struct PaintHistoryState {
    std::vector<PaintHistoryEntry> entries;
    int selectedIndex = -1;

    friend bool operator==(const PaintHistoryState&, const PaintHistoryState&) = default;

    // A window of at most maxEntries consecutive entries around the selected one, or
    // nothing for an empty history, a selected index outside the entries or a maximum below 1.
    std::optional<PaintHistoryState> trimmedForRecovery(int maxEntries) const;
};

size_t qHash(const PaintHistoryEntry& v, size_t seed = 0) noexcept;
size_t qHash(const PaintHistoryState& v, size_t seed = 0) noexcept;
