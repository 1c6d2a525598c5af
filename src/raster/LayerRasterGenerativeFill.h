#pragma once

#include "models/PaintProject.h"
#include "models/png/PngData.h"
#include "raster/LayerEdit.h"

#include <QImage>

#include <optional>

class PixelCache;

// The raster side of generative fill: the masks sent with a request, the rectangular cut of
// a picture, and the placement of the returned picture within the selection. All work on the
// selection's pixel-aligned rectangle R; a mask that is absent or does not decode stands for
// the whole of R. Edit masks are opaque white where pixels are kept and transparent where
// the service may paint.
namespace LayerRasterService {

// A mask of R's size: transparent where selected, white elsewhere. Nothing for an empty R.
std::optional<PngData> generativeEditMaskPNGData(PixelCache& cache, const PixelSelection& selection, double canvasWidth,
                                                 double canvasHeight);

// A canvas-size mask: white, with the selection (its shape, or all of R) transparent.
// Nothing for an empty R.
std::optional<PngData> fullCanvasGenerativeEditMaskPNGData(PixelCache& cache, const PixelSelection& selection,
                                                           double canvasWidth, double canvasHeight);

// The plain rectangle R cut out of a canvas-size image (the mask is not applied), pixels
// copied as they are, transparency included. The rectangle is taken in the image's own
// units with its bottom edge measured from the image's bottom edge, so an image of another
// size than the canvas is not scaled first. Nothing for an empty R or a null image.
std::optional<QImage> croppedPixels(const QImage& image, double canvasWidth, double canvasHeight,
                                    const PixelSelection& selection);

// Replaces the selected pixels of the layer with the picture stretched to R (never smoothed)
// and cut to the selection's shape; the selected pixels are cleared first, so transparent
// parts of the picture leave transparency. Only the rows of R are copied and stored. Nothing to
// do for an empty R or a null picture; a failure, layer untouched, for a layer PNG that does not
// decode, memory that runs out or a failed encoding.
EditOutcome applyGeneratedImage(PixelCache& cache, const QImage& image, PaintLayer& layer, double canvasWidth,
                         double canvasHeight, const PixelSelection& selection);

}
