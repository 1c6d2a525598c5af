#pragma once

#include "models/PaintProject.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngData.h"

#include <QImage>
#include <QRectF>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

class CanvasTool;
class CopyOnWriteImage;
class LayerRows;

// The working image of one layer that a tool paints into before its change is written: the
// image the canvas shows in the layer's place, and the stored bytes the edit started from.
// Those bytes tell a change from outside apart from the canvas's own, and let the encoder
// compress only the rows the edit touched. The canvas owns one and hands it to its tools
// through their context.
//
// Beginning copies nothing: a tool asks for the canvas area it is about to paint (paintOn), and
// the rows under it are copied from the layer the first time (see CopyOnWriteImage). Rows never
// painted are the layer's own, shared, and a tool that draws its change anew from the layer as
// it was (restoreBase) puts back only the rows it painted before, from the layer's rows the edit
// began with.
class LiveLayerEdit {
public:
    // The layer's pixels are read, and the edit encoded, through `pixels`.
    explicit LiveLayerEdit(PixelCache& pixels) : pixels_(pixels) {}

    bool isActive() const { return !activeDrawingLayerID_.isNull(); }
    // The layer the edit paints on: fixed at a drag's first step, kept while a draft holds the edit.
    const QUuid& activeDrawingLayerID() const { return activeDrawingLayerID_; }
    // The tool whose drag is drawing into the edit; none while nothing is, or while an open
    // draft holds the edit between drags.
    CanvasTool* dragOwner() const { return dragOwner_; }

    // Starts on the layer for the owner's drag.
    void begin(CanvasTool* owner, const PaintLayer& layer, double canvasWidth, double canvasHeight);
    // The layer changed under the edit: it starts again from the layer as it is now.
    void rebase(const PaintLayer& layer, double canvasWidth, double canvasHeight);
    // The drag is over but a draft keeps the edit open.
    void endDrag();
    // Ends the edit; true when the canvas was showing its image.
    bool reset();

    // The image to paint the canvas area `canvasRect` on: the rows under it (and a pixel around)
    // are the edit's from now on. Null when their pixels cannot be had (nothing may be painted).
    QImage* paintOn(const QRectF& canvasRect);
    // The image to paint the image's rows [first, last) on: those rows, or, when they are so many
    // that the edit is made whole when it is stored (the pixel cache's rule), every row at once, in
    // memory that is ready. With writesEveryPixel, the caller writes every pixel of those rows:
    // taken whole, they are left as the memory holds them.
    QImage* paintOnRows(int first, int last, bool writesEveryPixel = false);
    // Whether paintOnRows takes every row for a change of `rows` rows.
    bool takesEveryRow(int rows) const;
    // The image to paint anywhere on: every row taken (a gradient covers the whole layer).
    // Rows [unset.first, unset.second) of an image made for this are left unset: the caller
    // writes every pixel of them.
    QImage* paintOnWhole(std::pair<int, int> unset = {0, 0});
    // The working image as the canvas shows it: the rows taken are the edit's, the others the
    // layer's. Null while the edit has none.
    const CopyOnWriteImage* image() const { return liveDrawingImage_.get(); }
    bool hasImage() const { return liveDrawingImage_ != nullptr; }
    // The working image's size in pixels.
    QSize imageSize() const;
    // Rows of a level `log2(rows)` halvings down read the edit's rows only or none (see
    // CopyOnWriteImage::setRowAlignment): the canvas says so for the level it shows.
    void alignRows(int rows);
    const std::optional<PngData>& sourcePNG() const { return sourcePNG_; }
    // The layer still holds the bytes the edit started from.
    bool startedFrom(const PaintLayer& layer) const { return layer.bitmapPNGData == sourcePNG_; }

    // Something was drawn during this drag.
    bool didRasterizeDrawing() const { return didRasterizeDrawing_; }
    void markDrawingRasterized() { didRasterizeDrawing_ = true; }
    // Canvas pixels the last redraw from the layer covered.
    const QRectF& lastDirty() const { return lastDirty_; }
    void setLastDirty(const QRectF& rect) { lastDirty_ = rect; }
    // Before a redraw: puts back the layer's pixels in the rows the previous one painted. False
    // when they could not be had: the edit then has no image (see restore).
    bool restoreBase();
    // Puts back the layer's pixels in the rows under a canvas rectangle (and a pixel around) that
    // were painted; the canvas area of those rows, across the canvas. When the layer's pixels
    // cannot be had, a redraw would land on the previous one: the edit drops its image instead,
    // so that the canvas shows the layer and nothing painted is stored.
    QRectF restore(const QRectF& canvasRect);

    // The image as the layer's new bytes; nothing when it cannot be encoded.
    std::optional<PixelCache::EditEncoding> encoded();

private:
    // The image rows under a canvas rectangle, with a pixel's margin.
    std::pair<int, int> rowsUnder(const QRectF& canvasRect) const;

    PixelCache& pixels_;
    QUuid activeDrawingLayerID_;
    CanvasTool* dragOwner_ = nullptr;
    // The image the stroke paints on, shown in the layer's place.
    std::shared_ptr<CopyOnWriteImage> liveDrawingImage_;
    // The layer's rows as they were when the edit began: what a redraw goes back to.
    std::shared_ptr<const LayerRows> drawingBaseImage_;
    std::optional<PngData> sourcePNG_;
    double canvasWidth_ = 0;
    double canvasHeight_ = 0;
    bool didRasterizeDrawing_ = false;
    QRectF lastDirty_;
    int rowAlignment_ = 1;
};
