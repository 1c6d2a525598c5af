#pragma once

#include "models/PaintProject.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class ActiveProjectBinding;

// Reordering the layer stack by dragging one row onto another. The layers move live while the
// drag passes over rows; the drop records one "Move Layer" step holding the final order.
class LayerReorderDropDelegate {
public:
    using RecordHistory = std::function<void(const QString& title, const QString& symbolName)>;

    LayerReorderDropDelegate(ActiveProjectBinding& binding, RecordHistory recordHistory);

    // A row's drag began: remembers which layer is being dragged.
    void dragStarted(const QUuid& layerID);
    // The drag entered the row of `targetLayerID`: the dragged layer takes the target's place.
    // `payload` is the drag's text; only our own drag (the dragged id) moves anything.
    void dropEntered(const QUuid& targetLayerID, const QString& payload);
    // The drag was dropped on a row. Always reported as performed.
    bool performDrop();
    // The drag ended, wherever that was. A drag that moved layers and was not dropped on a row
    // still keeps the order the user sees as one step, so undo and the recovery file know it.
    void dragEnded();

    const std::optional<QUuid>& draggingLayerID() const { return draggingLayerID_; }

    // `layers` with the layer at `from` moved so that it ends at `to`; the layers between the
    // two shift one place towards `from`.
    static std::vector<PaintLayer> movingLayer(std::vector<PaintLayer> layers, int from, int to);

private:
    void recordMove();

    ActiveProjectBinding& binding_;
    RecordHistory recordHistory_;
    std::optional<QUuid> draggingLayerID_;
    bool movedUnrecorded_ = false;
};
