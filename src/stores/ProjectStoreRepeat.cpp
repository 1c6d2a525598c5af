#include "stores/ProjectStore.h"

#include "stores/GenerativeFillError.h"

namespace {

// One replay per kind of remembered command; each works on whatever project is active now,
// checks its own preconditions and reports in its own words.
struct Replay {
    ProjectStore& store;
    // The apply routines are private to the store, so align and colour removal come back
    // through these.
    std::function<void(AlignObjectAction)> alignObject;
    std::function<void(const ColorRemovalSettings&)> colorRemoval;

    void operator()(const RepeatablePaintActions::FlipLayer& a) const { store.flipSelectedLayer(a.horizontal); }
    void operator()(const RepeatablePaintActions::AlignObject& a) const { alignObject(a.action); }
    void operator()(const RepeatablePaintActions::ColorRemoval& a) const { colorRemoval(a.settings); }
    void operator()(const RepeatablePaintActions::RotateZoom& a) const { store.rotateZoomSelectedLayer(a.result); }
    void operator()(const RepeatablePaintActions::ResizeImage& a) const { store.resizeActiveImage(a.result); }
    // The anchor remembered with the command, not the one the dialog would propose now.
    void operator()(const RepeatablePaintActions::ResizeCanvas& a) const { store.resizeActiveCanvas(a.result); }
    void operator()(const RepeatablePaintActions::InvertImage&) const { store.invertActiveImage(); }
    // Starts the fill without waiting for it. A fill that fails on its way reports itself; the
    // refusals found before anything is sent (no key, no selection, a locked layer) come back
    // at once and leave the telling to the caller, which here is the status line, as there is
    // no dialog to show them.
    void operator()(const RepeatablePaintActions::GenerativeFill& a) const
    {
        const QFuture<Status> fill = store.performGenerativeFill(a.request);
        if (fill.isFinished() && fill.resultCount() > 0 && !fill.result().ok())
            store.setStatusMessage(GenerativeFillError::failedStatus(fill.result().error()), StatusKind::failure);
    }
};

}

void ProjectStore::repeatLastAction()
{
    if (!lastRepeatableAction_) {
        setStatusMessage(QStringLiteral("No action to repeat"));
        return;
    }
    // A copy: the replayed command remembers itself again, replacing the stored value.
    const RepeatablePaintAction action = *lastRepeatableAction_;
    std::visit(Replay{*this, [this](AlignObjectAction a) { applyAlignObject(a, true, false); },
                      [this](const ColorRemovalSettings& s) { applyColorRemoval(s, true, false); }},
               action);
}
