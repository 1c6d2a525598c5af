#pragma once

#include "models/PaintProject.h"
#include "models/png/PngData.h"
#include "raster/LayerEdit.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>

class PixelCache;

// Operations that read or rewrite one layer's pixels, as a whole or inside a selection. They
// start from the layer's own pixels (opacity and visibility not applied) and store the result
// as its new PNG. Locking, history and the selection itself are the caller's concern. A layer
// whose PNG does not decode is never rewritten: the operation reports no change instead.
//
// The work rectangle is the selection's rectangle made pixel-aligned and clipped to the canvas
// (the whole canvas without a selection); an empty one means there is nothing to do. A
// selection's mask lies over the selection's own rectangle (stretched to it when their sizes
// differ), and the part of it over the work rectangle says what is selected, also where part of
// the selection lies off the canvas. A selection that
// fully selects every pixel of the canvas (as an opened photo's and Select All's do) is the whole
// layer: it costs what no selection costs and gives the same pixels (SelectedArea).
namespace LayerRasterService {

// The selected pixels: an image of the work rectangle's size, each pixel kept in proportion
// to the mask (the layer's own image, shared, for the whole layer). Nothing for an empty work
// rectangle.
std::optional<QImage> croppedPixels(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight,
                                    const PixelSelection& selection);

// Erases the selected pixels: in proportion to the mask, or the whole work rectangle when
// there is no mask or it does not decode. Only the rows of the work rectangle are copied and
// stored (none for the whole layer: every row is made anew). Nothing to do for an empty work
// rectangle.
EditOutcome clearLayerPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                      const PixelSelection& selection);

// Mirrors the selected pixels (the whole layer without a selection) inside the work
// rectangle, left to right when horizontal, else top to bottom. Only the rows of the selection
// are copied and stored; for the whole layer, every row is made anew at once on several threads.
EditOutcome flipLayerPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                     const std::optional<PixelSelection>& selection, bool horizontal);

// Inverts the colour of the selected pixels at unchanged alpha; a partly selected pixel moves
// part of the way. Only the rows of the selection are copied and stored; for the whole layer,
// every row is inverted at once on several threads. Nothing to do, with the layer unchanged, when no
// visible pixel was selected.
EditOutcome invertColors(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                  const std::optional<PixelSelection>& selection);

// Turns the selected pixels clockwise by the angle and scales them by the zoom (percent, at
// least 1 %) about the work rectangle's centre; what lands off the canvas is lost. Each pixel takes
// the selected pixel its centre lands in, weighted by the mask, and the edges of what lands are
// covered by their exact area (RasterKernels::drawTransformed), the same for a selection as for
// the whole layer. Only the rows of the selection and those its pixels land on are copied and
// stored; the whole layer moves over transparency, every row made anew.
EditOutcome rotateZoomLayerPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                           const std::optional<PixelSelection>& selection, double angleDegrees,
                           double zoomPercentage);

// A width × height image filled with the colour, as PNG.
std::optional<PngData> solidColorPNGData(PixelCache& cache, double width, double height, const QColor& color);

namespace detail {

// The bitmap pixels a work rectangle covers (canvas pixels are bitmap pixels).
QRect bitmapRect(const QRectF& workRect);

}
}
