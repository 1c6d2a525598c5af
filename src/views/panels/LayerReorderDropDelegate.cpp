/*
 * Keeps the state of one row drag and writes the layer order through the project binding.
 * dragStarted sets the dragged id, dropEntered moves that layer at once, and performDrop or
 * dragEnded closes the drag and clears the id. A drop followed by dragEnded records one step,
 * because the drop has already cleared the id.
 */
#include "views/panels/LayerReorderDropDelegate.h"

#include "views/panels/ActiveProjectBinding.h"

#include <QDateTime>

#include <algorithm>

LayerReorderDropDelegate::LayerReorderDropDelegate(ActiveProjectBinding& binding, RecordHistory recordHistory)
    : binding_(binding)
    , recordHistory_(std::move(recordHistory))
{
}

void LayerReorderDropDelegate::dragStarted(const QUuid& layerID)
{
    draggingLayerID_ = layerID;
    movedUnrecorded_ = false;
}

// Indexes that are equal or out of range return the layers unchanged. Rotating keeps the order of
// the others: in A B C D, 0 to 2 gives B C A D, and 3 to 1 gives A D B C.
std::vector<PaintLayer> LayerReorderDropDelegate::movingLayer(std::vector<PaintLayer> layers, int from, int to)
{
    const int count = int(layers.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return layers;
    if (from < to)
        std::rotate(layers.begin() + from, layers.begin() + from + 1, layers.begin() + to + 1);
    else
        std::rotate(layers.begin() + to, layers.begin() + from, layers.begin() + from + 1);
    return layers;
}

void LayerReorderDropDelegate::dropEntered(const QUuid& targetLayerID, const QString& payload)
{
    if (!draggingLayerID_ || *draggingLayerID_ == targetLayerID)
        return;
    if (payload.trimmed().compare(draggingLayerID_->toString(QUuid::WithoutBraces), Qt::CaseInsensitive) != 0)
        return;
    const PaintProject* project = binding_.project();
    if (!project)
        return;
    const std::optional<int> from = project->layerIndex(*draggingLayerID_);
    const std::optional<int> to = project->layerIndex(targetLayerID);
    if (!from || !to)
        return;
    // Copies, so both ids hold still even if the update leads to a change of the originals.
    const QUuid dragged = *draggingLayerID_;
    const QUuid target = targetLayerID;
    binding_.update([&](PaintProject& p) {
        // Looked up again: announcing the change may have let the canvas write first.
        const std::optional<int> source = p.layerIndex(dragged);
        const std::optional<int> destination = p.layerIndex(target);
        if (source && destination)
            p.layers = movingLayer(std::move(p.layers), *source, *destination);
    });
    movedUnrecorded_ = true;
}

bool LayerReorderDropDelegate::performDrop()
{
    if (draggingLayerID_)
        recordMove();
    draggingLayerID_.reset();
    return true;
}

void LayerReorderDropDelegate::dragEnded()
{
    if (draggingLayerID_ && movedUnrecorded_)
        recordMove();
    // A left-over id must never let a later drag from elsewhere move this layer.
    draggingLayerID_.reset();
}

void LayerReorderDropDelegate::recordMove()
{
    movedUnrecorded_ = false;
    // The timestamp is written before the history callback runs, so a callback that reads the
    // project finds it there.
    binding_.update([](PaintProject& p) { p.lastModified = QDateTime::currentDateTimeUtc(); });
    if (recordHistory_)
        recordHistory_(QStringLiteral("Move Layer"), QStringLiteral("arrow.up.arrow.down"));
}
