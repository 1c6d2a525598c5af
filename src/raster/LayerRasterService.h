#pragma once

// LayerRasterService: the stateless raster engine on layer bitmaps, one namespace split by
// concern. Include this header to get all of it.

#include "raster/LayerEdit.h"
#include "raster/LayerRasterFoundation.h"
#include "raster/LayerRasterStrokes.h"
#include "raster/LayerRasterText.h"
#include "raster/LayerRasterGenerativeFill.h"

// ---- Selection masks, bucket and picker, pixel operations, alignment and colour removal ----
#include "raster/LayerRasterAlignment.h"
#include "raster/LayerRasterFills.h"
#include "raster/LayerRasterMasks.h"
#include "raster/LayerRasterPixelOps.h"
