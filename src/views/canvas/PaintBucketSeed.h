#pragma once

#include "models/PaintProject.h"
#include "models/png/PngData.h"
#include "support/ColorValue.h"

#include <QUuid>

#include <optional>

// The last paint-bucket fill, kept so a change of the match percentage redoes it from the
// pixels it started from instead of piling fills up.
struct PaintBucketSeed {
    QUuid layerID;
    // The pressed point, clamped to the canvas.
    CanvasPoint point;
    ColorValue color;
    // The layer's PNG just before the fill; nothing for a layer without pixels.
    std::optional<PngData> originalBitmapPNGData;

    friend bool operator==(const PaintBucketSeed&, const PaintBucketSeed&) = default;
};
