#pragma once

#include "models/PaintProject.h"
#include "views/canvas/CanvasGeometry.h"
#include "views/canvas/tools/LiveLayerEdit.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class PixelCache;
class ProjectStore;

// What a canvas tool may see and do: the project the canvas shows, read-only; the tool
// settings, read-only; the few writes a tool makes (its layer, the selection, one history step,
// the colour and zoom settings); the canvas's coordinates; and requests to repaint, hover and
// scroll. The canvas implements it; a tool never sees the view itself.
class CanvasToolContext {
public:
    // --- reading ---
    // The project the canvas is bound to, or none.
    virtual const PaintProject* project() const = 0;
    // The tool settings (colours, sizes, shape and text options, the selected tool). Changes go
    // through the commands below, never through this.
    virtual const ProjectStore& settings() const = 0;
    // Where the layers' decoded pixels are kept: a tool decodes and encodes through it.
    virtual PixelCache& pixels() const = 0;

    // --- coordinates ---
    virtual double zoom() const = 0;
    virtual CanvasGeometry geometry() const = 0;
    // Canvas pixel (0, 0) in viewport coordinates.
    virtual QPointF canvasOriginInViewport() const = 0;
    // The visible rectangle's top-left corner in workspace coordinates.
    virtual QPointF scrollOrigin() const = 0;
    QPointF clampedCanvasPoint(QPointF local) const { return geometry().clampedCanvasPoint(local, zoom()); }
    // The modifier keys held now.
    virtual Qt::KeyboardModifiers modifiers() const = 0;

    // --- the document ---
    // Stamps the project's date and, with a title, records one history step; the change is the
    // canvas's own, so it ends none of the canvas's work in progress.
    virtual void changeLayer(const QUuid& layerID, const std::function<void(PaintLayer&)>& change,
                             const QString& historyTitle = {}, const QString& historySymbol = {}) = 0;
    // The one layer being painted live: the canvas shows its image in the layer's place.
    virtual LiveLayerEdit& liveLayer() = 0;
    // A paint step's start: merges floating pixels, then starts the live edit of the selected
    // layer for the owner's drag unless an edit is on already. The selected layer, or null when
    // it is missing, hidden or locked.
    const PaintLayer* beginLiveEditOfSelectedLayer(CanvasTool* owner);
    // Ends the live edit without writing it.
    void endLiveLayer();
    // Writes the live edit into its layer as one history step and ends it. Nothing is written
    // when nothing was drawn, the layer has gone or the pixels cannot be encoded: the layer
    // keeps its own pixels rather than a half-written change.
    void writeLiveLayer(const QString& historyTitle, const QString& historySymbol);
    // An edit whose new pixels could not be made (memory ran out while they were compressed)
    // ends without a step and the layer keeps its pixels: the status line says so, as a store
    // command says what failed, naming the edit by its history title.
    void reportUnstoredEdit(const QString& historyTitle);
    // An edit that could not have the memory for its image, as it began or as it went on: it ends
    // without a step, nothing of it is shown, and the layer keeps its pixels. The status line
    // says so, naming the edit by its history title.
    void reportUnpaintableEdit(const QString& historyTitle);
    // As changeLayer setting the layer's bytes, for bytes whose pixels the canvas already shows
    // in the layer's place (the live image they were encoded from): the canvas repaints nothing
    // when the write changes nothing else it draws.
    virtual void writeShownLayer(const QUuid& layerID, const PngData& png, const QString& historyTitle,
                                 const QString& historySymbol) = 0;
    // Stamps the project's date after the change and, with a title, records one history step.
    virtual void changeProject(const QString& historyTitle, const QString& historySymbol,
                               const std::function<void(PaintProject&)>& change = {}) = 0;
    // Sets the selection; nothing is written when it is already so.
    virtual void writeSelection(bool isCanvasSelected, const std::optional<PixelSelection>& selection) = 0;
    // Painting is not limited to a selection: it ends the selection, if there is one.
    virtual void clearSelection() = 0;
    // Floating pixels are merged into their layer before the next edit.
    virtual void commitFloatingSelection() = 0;

    // --- store commands ---
    // A colour picked from the canvas becomes the primary colour (and is saved with the settings).
    virtual void pickPrimaryColor(const ColorValue& color) = 0;
    virtual void setZoomScale(double zoom) = 0;
    // A pinch in progress ends at the zoom it reached.
    virtual void commitLiveZoom() = 0;
    // A failure, on the status line.
    virtual void showFailure(const QString& message) = 0;

    // --- the view ---
    virtual void setHovered(std::optional<QPointF> canvasPoint) = 0;
    virtual QSizeF viewportSize() const = 0;
    // Scrolls by the delta as far as the scroll bars go; false when the view did not move.
    virtual bool scrollDocument(QSizeF delta) = 0;
    // Scrolls the view; the scroll bars keep the origin in range.
    virtual void setScrollOrigin(QPointF origin) = 0;
    virtual void requestRepaint() = 0;
    // A draft opened, changed or closed: its overlays are placed again.
    virtual void draftsChanged() = 0;
    // A closing draft's editor hands the keyboard back to the canvas.
    virtual void returnKeyboardFocus() = 0;
    virtual void repaintCanvasRect(const QRectF& canvasRect) = 0;

protected:
    ~CanvasToolContext() = default;
};
