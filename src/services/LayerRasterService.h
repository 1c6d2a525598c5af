#pragma once

// LayerRasterService: the stateless raster engine on layer bitmaps, one namespace split by
// concern. Include this header to get all of it.

#include "services/LayerRasterFoundation.h"
#include "services/LayerRasterStrokes.h"
#include "services/LayerRasterText.h"
#include "services/LayerRasterGenerativeFill.h"

// ---- Selection masks, bucket and picker, pixel operations, alignment and colour removal ----
