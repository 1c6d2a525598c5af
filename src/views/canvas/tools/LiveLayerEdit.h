#pragma once

#include "models/PaintProject.h"
#include "models/png/PngData.h"

#include <QImage>
#include <QRectF>
#include <QUuid>

#include <optional>

class CanvasTool;
class PixelCache;

// The working copy of one layer that a tool paints into before its change is written: the
// image the canvas shows in the layer's place, the untouched pixels a tool that redraws from
// scratch goes back to, and the stored bytes the edit started from. Those bytes tell a change
// from outside apart from the canvas's own, and let the encoder compress only the rows the edit
// touched. The canvas owns one and hands it to its tools through their context.
class LiveLayerEdit {
public:
    // The layer's pixels are decoded, and the edit encoded, through `pixels`.
    explicit LiveLayerEdit(PixelCache& pixels) : pixels_(pixels) {}

    bool isActive() const { return !activeDrawingLayerID_.isNull(); }
    // The layer the edit paints on: fixed at a drag's first step, kept while a draft holds the edit.
    const QUuid& activeDrawingLayerID() const { return activeDrawingLayerID_; }
    // The tool whose drag is drawing into the edit; none while nothing is, or while an open
    // draft holds the edit between drags.
    CanvasTool* dragOwner() const { return dragOwner_; }

    // Starts on the layer for the owner's drag. Only a tool that redraws from the untouched
    // layer keeps a base: a second reference for the others would copy the whole canvas at
    // their first dab. A tool that hands over a whole new image (setLiveDrawingImage) rather
    // than painting on the working copy needs none made: until it does, the live image is the
    // layer's pixels as they are.
    void begin(CanvasTool* owner, const PaintLayer& layer, double canvasWidth, double canvasHeight, bool keepsBase,
               bool paintsOnCopy = true);
    // The layer changed under the edit: it starts again from the layer as it is now.
    void rebase(const PaintLayer& layer, double canvasWidth, double canvasHeight);
    // The drag is over but a draft keeps the edit open.
    void endDrag();
    // Ends the edit; true when the canvas was showing its image.
    bool reset();

    // The working image, shown in the layer's place.
    QImage& liveDrawingImage() { return liveDrawingImage_; }
    const QImage& liveDrawingImage() const { return liveDrawingImage_; }
    void setLiveDrawingImage(QImage image) { liveDrawingImage_ = std::move(image); }
    // The layer's pixels as they were when the edit began (kept by the tools that redraw).
    const QImage& drawingBaseImage() const { return drawingBaseImage_; }
    const std::optional<PngData>& sourcePNG() const { return sourcePNG_; }
    // The layer still holds the bytes the edit started from.
    bool startedFrom(const PaintLayer& layer) const { return layer.bitmapPNGData == sourcePNG_; }

    // Something was drawn during this drag.
    bool didRasterizeDrawing() const { return didRasterizeDrawing_; }
    void markDrawingRasterized() { didRasterizeDrawing_ = true; }
    // Canvas pixels the last redraw from the base covered.
    const QRectF& lastDirty() const { return lastDirty_; }
    void setLastDirty(const QRectF& rect) { lastDirty_ = rect; }
    // Before a redraw: puts back from the base what the previous one covered instead of
    // copying the whole canvas, or copies the base when there is nothing narrower to restore.
    void restoreBase(double canvasWidth, double canvasHeight);

    // The image as the layer's new bytes; nothing when it cannot be encoded.
    std::optional<PngData> encoded() const;

private:
    PixelCache& pixels_;
    QUuid activeDrawingLayerID_;
    CanvasTool* dragOwner_ = nullptr;
    QImage liveDrawingImage_;
    QImage drawingBaseImage_;
    std::optional<PngData> sourcePNG_;
    bool didRasterizeDrawing_ = false;
    QRectF lastDirty_;
};
