#pragma once

#include "models/PaintProject.h"
#include "models/png/PngData.h"

#include <QUuid>

// What one generative fill sends and where its answer goes; lives only while the fill runs.
struct GenerativeFillInput {
    QUuid projectID; // the project active when the fill started
    QUuid layerID;   // that project's selected layer at that moment
    PixelSelection selection; // as found, not yet aligned to whole pixels
    PngData imagePNGData;
    PngData maskPNGData;
    bool usesFullCanvasContext = false;

    friend bool operator==(const GenerativeFillInput&, const GenerativeFillInput&) = default;
};
