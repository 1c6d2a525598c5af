/*
 * Draws ellipses and polygons as alpha masks, merges two selections through a bitmap, and grows a
 * region of similar colour from a clicked pixel. The two shape functions build a path and hand it
 * to one helper, which checks the size and paints the path white. Combining rounds both rectangles
 * out to whole pixels, marks them in turn on a shared bitmap, trims it to the cells still set and
 * encodes those. No state is kept here between calls; the PixelCache passed in serves decoding,
 * rendering and encoding.
 */
#include "raster/LayerRasterMasks.h"

#include "models/CanvasLimits.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterFoundation.h"
#include "raster/RegionFlood.h"
#include "raster/SelectionBitmap.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <new>

namespace LayerRasterService {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Mask images are made with whole-pixel sides; the drawing space of the platform has its
// origin at the bottom left, so a shape drawn at height h of a mask H pixels high sits
// H − h pixels lower in our top-left coordinates.
std::optional<PngData> whiteShapeMask(PixelCache& cache, double width, double height,
                                      const QPainterPath& shapeInDrawingSpace)
{
    if (!finite(width) || !finite(height) || !CanvasLimits::accepts(width, height))
        return std::nullopt;
    const QSize size = pixelSize(width, height);
    // Rounding the side leaves a fraction to make up: a height of 10.6 gives 11 rows and a shift
    // of 0.4 down, while 10.4 gives 10 rows and a shift of 0.4 up.
    const double drop = size.height() - height;
    return alphaMaskPNGData(cache, size.width(), size.height(), [&](QPainter& p) {
        p.translate(0, drop);
        p.fillPath(shapeInDrawingSpace, Qt::white);
    });
}

}

std::optional<PngData> ellipseSelectionMask(PixelCache& cache, double width, double height)
{
    QPainterPath ellipse;
    // A non-finite size leaves the path empty; the helper then refuses that size, so no blank mask
    // comes out.
    if (finite(width) && finite(height))
        ellipse.addEllipse(QRectF(0, 0, width, height));
    return whiteShapeMask(cache, width, height, ellipse);
}

std::optional<PngData> lassoSelectionMask(PixelCache& cache, const std::vector<CanvasPoint>& points,
                                          const QRectF& bounds)
{
    if (points.size() < 3)
        return std::nullopt;
    // The helper tests only width and height, so the origin subtracted from each point has to be
    // tested here.
    if (!finite(bounds.x()) || !finite(bounds.y()) || !finite(bounds.width()) || !finite(bounds.height()))
        return std::nullopt;
    QPainterPath path;
    // Qt's default odd-even rule would leave a hole where a lasso loops over itself in the same
    // direction.
    path.setFillRule(Qt::WindingFill);
    for (size_t i = 0; i < points.size(); ++i) {
        if (!finite(points[i].x) || !finite(points[i].y))
            return std::nullopt;
        const QPointF p(points[i].x - bounds.left(), points[i].y - bounds.top());
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return whiteShapeMask(cache, bounds.width(), bounds.height(), path);
}

namespace detail {

std::optional<QRect> integralRect(const PixelSelection& selection)
{
    // Normalizing turns a negative side round: x 10 with width -4 becomes the span 6 to 10.
    const QRectF r = QRectF(selection.x, selection.y, selection.width, selection.height).normalized();
    const double edges[] = {r.left(), r.top(), r.right(), r.bottom()};
    for (double e : edges) {
        // The limit keeps the int conversions below in range, and also the widths: two edges at
        // most 1e9 from zero differ by at most 2e9, which still fits a 32-bit int.
        if (!finite(e) || std::abs(e) > 1e9)
            return std::nullopt;
    }
    // Rounds outwards: x 1.5 with width 2 spans 1.5 to 3.5 and becomes left 1, width 3. A zero
    // width on a whole coordinate stays zero.
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    return QRect(left, top, int(std::ceil(r.right())) - left, int(std::ceil(r.bottom())) - top);
}

void selectionBitmapMask(PixelCache& cache, QImage& bitmap, const QRect& target, const PixelSelection& selection,
                         bool selected)
{
    const std::optional<QRect> r = integralRect(selection);
    if (!r)
        return;
    std::optional<QImage> mask;
    if (selection.maskPNGData)
        mask = cache.decode(*selection.maskPNGData);
    // The block is at least one cell each way, even for a rectangle without width or height.
    const QSize block(std::max(1, r->width()), std::max(1, r->height()));
    RasterKernels::markSelectionBlock(bitmap, r->topLeft() - target.topLeft(), block,
                                      mask && !mask->isNull() ? &*mask : nullptr, selected);
}

std::optional<QPoint> clampedPixel(const CanvasPoint& point, const QSize& imageSize)
{
    // An empty image must be turned away first, since std::clamp is undefined when its upper bound
    // is below its lower one.
    if (!finite(point.x) || !finite(point.y) || imageSize.isEmpty())
        return std::nullopt;
    // A point on the far edge belongs to the last pixel: x 100 on an image 100 wide gives column
    // 99, and x -0.5 gives column 0.
    const double column = std::clamp(std::floor(point.x), 0.0, double(imageSize.width() - 1));
    const double row = std::clamp(std::floor(point.y), 0.0, double(imageSize.height() - 1));
    return QPoint(int(column), int(row));
}

}

std::optional<PixelSelection> combinedSelection(PixelCache& cache, const PixelSelection& first,
                                                const PixelSelection& second, SelectionCombineOperation operation)
{
    const std::optional<QRect> ra = detail::integralRect(first);
    const std::optional<QRect> rb = detail::integralRect(second);
    if (!ra || !rb)
        return std::nullopt;
    // Subtracting can't select anything outside the first selection, so its rectangle is bitmap
    // enough.
    QRect target = *ra;
    // setCoords takes inclusive right and bottom edges, hence the - 1: x 0 width 4 joined with x 6
    // width 2 ends at 7, a width of 8.
    if (operation == SelectionCombineOperation::add) {
        // Edge by edge: a rectangle without width still widens the union.
        target.setCoords(std::min(ra->left(), rb->left()), std::min(ra->top(), rb->top()),
                         std::max(ra->x() + ra->width(), rb->x() + rb->width()) - 1,
                         std::max(ra->y() + ra->height(), rb->y() + rb->height()) - 1);
    }
    if (target.width() < 1 || target.height() < 1 || !CanvasLimits::accepts(target.width(), target.height()))
        return std::nullopt;

    QImage bitmap = RasterKernels::blankMaskBitmap(target.width(), target.height());
    if (bitmap.isNull())
        return std::nullopt;
    // The first selection has to be marked before the second, or a subtraction would clear cells
    // that are then set again.
    detail::selectionBitmapMask(cache, bitmap, target, first, true);
    detail::selectionBitmapMask(cache, bitmap, target, second, operation == SelectionCombineOperation::add);

    const std::optional<QRect> cells = RasterKernels::selectedCellBounds(bitmap);
    if (!cells)
        return std::nullopt;
    // A combined selection without its mask would stand for its whole rectangle, so a mask
    // that cannot be encoded gives no selection rather than a wrong one.
    std::optional<PngData> mask = pngData(cache, bitmap.copy(*cells));
    if (!mask)
        return std::nullopt;
    // Cell positions count from the target's corner, so it is added back: target x 10 with cells
    // starting at 3 gives a selection at x 13.
    return PixelSelection{double(target.x() + cells->x()), double(target.y() + cells->y()), double(cells->width()),
                          double(cells->height()), std::move(mask)};
}

Result<std::optional<PixelSelection>> magicWandSelection(PixelCache& cache, const PaintLayer& layer,
                                                         double canvasWidth, double canvasHeight,
                                                         const CanvasPoint& point, double matchPercentage)
{
    const Failure noMemory{QStringLiteral("there is not enough memory to select the area"), FailureKind::outOfMemory};
    if (!CanvasLimits::accepts(canvasWidth, canvasHeight))
        return std::optional<PixelSelection>();
    // Answered before rendering, so selecting everything costs no layer pixels.
    if (matchPercentage >= 100)
        return std::optional<PixelSelection>(PixelSelection{0, 0, canvasWidth, canvasHeight, std::nullopt});
    // Of a canvas the limits take, no pixels means no memory for them.
    const QImage pixels = renderLayer(cache, layer, canvasWidth, canvasHeight);
    if (pixels.isNull())
        return noMemory;
    // A click beside the canvas starts from the nearest edge pixel.
    const std::optional<QPoint> seed = detail::clampedPixel(point, pixels.size());
    if (!seed)
        return std::optional<PixelSelection>();
    // The region's blocks are made as it grows: memory may run out at any of them.
    RasterKernels::PixelRegion region;
    try {
        region = RasterKernels::similarRegion(pixels, *seed, matchPercentage);
    } catch (const std::bad_alloc&) {
        return noMemory;
    }
    const QRect bounds = region.bounds();
    if (bounds.isEmpty())
        return std::optional<PixelSelection>();
    // Should the mask fail to encode, the rectangle alone is still the region's extent.
    return std::optional<PixelSelection>(PixelSelection{double(bounds.x()), double(bounds.y()), double(bounds.width()),
                                                        double(bounds.height()),
                                                        pngData(cache, RasterKernels::regionMask(region))});
}

}
