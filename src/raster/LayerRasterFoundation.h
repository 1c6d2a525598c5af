#pragma once

#include "models/PaintProject.h"
#include "models/png/PngData.h"
#include "raster/LayerEdit.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <functional>
#include <optional>

class PixelCache;

// The raster engine's common ground: how a bitmap is made, drawn on and encoded, how a
// layer's PNG becomes canvas pixels, and the whole-layer compositing operations.
//
// Bitmaps are QImage::Format_ARGB32_Premultiplied. A bitmap of a logical size (w, h) has
// max(1, round(w)) × max(1, round(h)) pixels (halves away from zero), and drawing into it
// uses logical coordinates: (0, 0)-(w, h) always spans the whole bitmap, so a fractional
// canvas size still fills every pixel. Coordinates are canvas coordinates, origin top left.
// Scaled images are sampled to the nearest pixel, never smoothed, so enlarging keeps hard
// pixel edges and repeated copies do not blur.
//
// The engine keeps nothing between calls: an operation that reads or writes PNG bytes does so
// through the PixelCache it is handed, which keeps the decoded pixels (and, for an edit of a
// layer, compresses again only the strips of the rows it changed).
//
// Nothing here throws. A size that is not finite or lies past CanvasLimits gives a null
// QImage, on which every drawing scope is a no-op and whose encoding is nothing.
namespace LayerRasterService {

// ---- Building blocks (also used by the store's generative fill) ----

// A fully transparent bitmap of the logical size; null when the size is refused.
QImage transparentImage(double width, double height);

// The pixel size a bitmap of that logical size has.
QSize pixelSize(double width, double height);

// From logical coordinates (0, 0)-(width, height) to the image's pixels; only a scale, none for a
// logical side without extent (drawing then stays in pixel units).
QTransform canvasToBitmap(const QImage& image, double width, double height);

// Runs body with a painter on the image whose coordinates (0, 0)-(width, height) span the
// whole bitmap: antialiasing on, nearest-neighbour image sampling, source-over to start.
// Does nothing (body not run) when the image is null. The painter ends with the scope, so
// nothing the body changes on it outlives the call.
void draw(QImage& image, double width, double height, const std::function<void(QPainter&)>& body);
// As above with logical size = pixel size.
void draw(QImage& image, const std::function<void(QPainter&)>& body);

// PNG bytes of the image, encoded through the cache; nothing for a null image or a failed encoding.
std::optional<PngData> pngData(PixelCache& cache, const QImage& image);

// The rectangle standardized, clipped to the canvas and widened to whole pixels; the zero
// rectangle when nothing of it lies on the canvas.
QRectF pixelAlignedRect(const QRectF& rect, double canvasWidth, double canvasHeight);

// A blank max(width, 1) × max(height, 1) image handed to drawBody (in pixel coordinates),
// then encoded. Selection masks are drawn as opaque white through it.
std::optional<PngData> alphaMaskPNGData(PixelCache& cache, int width, int height,
                                        const std::function<void(QPainter&)>& drawBody);

// ---- Whole-layer operations ----

// The layer's own pixels on a blank canvas-size bitmap: its PNG stretched to the canvas.
// Opacity and visibility are not applied. No PNG, or bytes that do not decode, give a
// transparent bitmap.
QImage renderLayer(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight);

// Merges upper into target (the layer below): target at its opacity, then upper at its
// opacity, over transparency; target's opacity becomes 1. Visibility is not consulted. At
// target's full opacity only the rows the upper layer covers are copied and stored. A failure,
// with nothing changed, when either layer's PNG does not decode (merging would silently drop its
// pixels), memory runs out or the result cannot be encoded.
EditOutcome flatten(PixelCache& cache, const PaintLayer& upper, PaintLayer& target, double canvasWidth, double canvasHeight);

// Draws the image into the rectangle on the layer (source-over, scaled, never smoothed; what
// falls off the canvas is lost), copying and storing only the rows under the rectangle. Nothing
// to do for a null image or an empty rectangle; a failure, with the layer's bytes kept, when
// they do not decode, memory runs out or the result cannot be encoded.
EditOutcome drawOnLayer(PixelCache& cache, const QImage& image, PaintLayer& layer, double canvasWidth,
                        double canvasHeight, const QRectF& target);

// drawOnLayer of the placed image's PNG into its rectangle; a failure too when that PNG does not
// decode.
EditOutcome bakeImage(PixelCache& cache, const PaintImage& image, PaintLayer& layer, double canvasWidth,
                      double canvasHeight);

// A fresh bitmap of the size holding the whole image stretched to it; its pixels,
// transparency included, replace the blank ones (copy, not blend). Both names are in use.
QImage copyImage(const QImage& image, double width, double height);
QImage resizedCopy(const QImage& image, double width, double height);

// A canvas-size bitmap with the whole source drawn (source-over) into the target rectangle,
// given in canvas coordinates and possibly fractional.
QImage transformedImage(const QImage& source, double canvasWidth, double canvasHeight, const QRectF& targetRect);

// A canvas-size copy of base with the source drawn over it as transformedImage draws it.
QImage compositedTransformedImage(const QImage& source, const QImage& base, double canvasWidth, double canvasHeight,
                                  const QRectF& targetRect);

// ---- Internal helpers shared by the raster engine's parts ----
namespace detail {

// The image in Format_ARGB32_Premultiplied (shares pixels when it already is).
QImage premultiplied(const QImage& image);

// True when the rectangle has no area (width or height 0 or less, or not finite).
bool isEmptyRect(const QRectF& rect);

// renderLayer, but nothing when the layer has PNG bytes that do not decode, so that an
// operation writing the layer back keeps the original bytes instead of storing a blank.
std::optional<QImage> layerPixels(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight);

// Encodes the image into the layer's PNG as an edit of the layer's pixels (PixelCache::encodeEdit):
// only the strips whose rows differ are compressed, a large change in the background. False, with
// the layer untouched, when encoding fails. An operation that changes some rows only stores them
// through a LayerEdit instead, which copies no others.
bool storePixels(PixelCache& cache, PaintLayer& layer, const QImage& image);

// The work rectangle: the selection's rectangle pixel-aligned and clipped to the canvas; the
// whole canvas when there is no selection. Empty means nothing to do.
QRectF workRect(const std::optional<PixelSelection>& selection, double canvasWidth, double canvasHeight);

// The selection's rectangle standardized and widened to whole pixels, not clipped to the canvas:
// the rectangle its mask covers. Equals the work rectangle when the selection lies on the canvas.
QRectF selectionPixelRect(const PixelSelection& selection);

// The selection's mask over the work rectangle: the mask lies over the selection's own pixel
// rectangle (selectionPixelRect), stretched to it with copyImage when their sizes differ, and the
// part of it over the work rectangle is taken. A selection partly off the canvas thus selects the
// same pixels of the canvas as it outlines, never its whole mask squeezed into the part on the
// canvas. Nothing when the mask is absent or does not decode.
std::optional<QImage> placedSelectionMask(PixelCache& cache, const PixelSelection& selection, const QRectF& workRect);

// Where the pixels lifted from the work rectangle land when the selection's rectangle is placed
// at `placed`: they keep their place within it, scaled as it is (a move does not scale them).
QRectF liftedPixelsTarget(const PixelSelection& selection, const QRectF& workRect, const QRectF& placed);

// Erases the selected pixels of a canvas-size image: the mask (of the rectangle's size) drawn at it
// with destination-out (erased in proportion to its alpha), or the whole rectangle cleared.
// With `clip` (canvas coordinates), only the pixels within it.
void clearSelectedPixels(QImage& canvasImage, double canvasWidth, double canvasHeight, const QRectF& workRect,
                         const std::optional<QImage>& mask, const QRectF& clip = QRectF());

// A 0...1 fraction for painter opacity; not-a-number counts as 0.
double fraction(double value);

}
}
