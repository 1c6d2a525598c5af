#pragma once

#include "models/PaintHistory.h"

// The bytes the recovery file's budget counts: raw PNG bytes of layers, the selection mask and
// floating pixels. Titles, ids, numbers and the Base64 overhead are not counted.
inline qint64 recoveryPayloadByteCount(const PaintProject& project)
{
    qint64 total = 0;
    for (const PaintLayer& layer : project.layers) {
        if (layer.bitmapPNGData)
            total += layer.bitmapPNGData->size();
    }
    if (project.pixelSelection && project.pixelSelection->maskPNGData)
        total += project.pixelSelection->maskPNGData->size();
    if (project.floatingSelection)
        total += project.floatingSelection->pngData.size();
    return total;
}

// The sum over the history's snapshots.
inline qint64 recoveryPayloadByteCount(const PaintHistoryState& history)
{
    qint64 total = 0;
    for (const PaintHistoryEntry& entry : history.entries)
        total += recoveryPayloadByteCount(entry.project);
    return total;
}
