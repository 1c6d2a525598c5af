#pragma once

#include "models/PaintHistory.h"

// The bytes the recovery file's budget counts: raw PNG bytes of layers, the selection mask and
// floating pixels. Titles, ids, numbers and the Base64 overhead are not counted.
namespace RecoveryPayload {

inline qint64 byteCount(const PaintProject& project)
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

inline qint64 byteCount(const PaintHistoryState& history)
{
    qint64 total = 0;
    for (const PaintHistoryEntry& entry : history.entries)
        total += byteCount(entry.project);
    return total;
}

}
