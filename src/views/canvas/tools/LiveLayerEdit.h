#pragma once

#include "models/PaintProject.h"
#include "models/codecs/PngData.h"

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

    bool isActive() const { return !layerID_.isNull(); }
    const QUuid& layerID() const { return layerID_; }
    // The tool whose drag is drawing into the edit; none while nothing is, or while an open
    // draft holds the edit between drags.
    CanvasTool* dragOwner() const { return dragOwner_; }

    // Starts on the layer for the owner's drag. Only a tool that redraws from the untouched
    // layer keeps a base: a second reference for the others would copy the whole canvas at
    // their first dab.
    void begin(CanvasTool* owner, const PaintLayer& layer, double canvasWidth, double canvasHeight, bool keepsBase);
    // The layer changed under the edit: it starts again from the layer as it is now.
    void rebase(const PaintLayer& layer, double canvasWidth, double canvasHeight);
    // The drag is over but a draft keeps the edit open.
    void endDrag();
    // Ends the edit; true when the canvas was showing its image.
    bool reset();

    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    void setImage(QImage image) { image_ = std::move(image); }
    const QImage& base() const { return base_; }
    const std::optional<PngData>& sourcePNG() const { return sourcePNG_; }
    // The layer still holds the bytes the edit started from.
    bool startedFrom(const PaintLayer& layer) const { return layer.bitmapPNGData == sourcePNG_; }

    // Something was drawn since the edit began.
    bool isChanged() const { return isChanged_; }
    void markChanged() { isChanged_ = true; }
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
    QUuid layerID_;
    CanvasTool* dragOwner_ = nullptr;
    QImage image_;
    QImage base_;
    std::optional<PngData> sourcePNG_;
    bool isChanged_ = false;
    QRectF lastDirty_;
};
