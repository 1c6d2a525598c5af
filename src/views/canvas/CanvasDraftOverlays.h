#pragma once

#include "views/canvas/SelectionHandle.h"

#include <QImage>
#include <QPointer>

#include <array>

class DraftFrameOverlay;
class DraftHandle;
class InlineCanvasTextEditor;

// The widgets that float over the canvas while a draft is open, children of its viewport:
// hidden while there is no draft, placed again whenever the canvas moves under them.
struct CanvasDraftOverlays {
    CanvasDraftOverlays() = default;
    // Deletes the widgets while the canvas is still whole: their callbacks reach into it.
    ~CanvasDraftOverlays();
    CanvasDraftOverlays(const CanvasDraftOverlays&) = delete;
    CanvasDraftOverlays& operator=(const CanvasDraftOverlays&) = delete;

    // Shape draft: the dashed frame and one resize handle per SelectionHandle, in case order.
    QPointer<DraftFrameOverlay> shapeFrame;
    std::array<QPointer<DraftHandle>, 8> shapeHandles;
    // Text draft: preview and frame, the editor over them, the move handle and the right-edge,
    // bottom-edge and corner resize handles.
    QPointer<DraftFrameOverlay> textFrame;
    QPointer<InlineCanvasTextEditor> textEditor;
    QPointer<DraftHandle> textMoveHandle;
    QPointer<DraftHandle> textRightHandle;
    QPointer<DraftHandle> textBottomHandle;
    QPointer<DraftHandle> textCornerHandle;
    // The draft's text rendered at the box's pixel size, as the commit will draw it.
    QImage textPreview;
    // The zoom the editor was last configured at: its font and wrap width follow it.
    double textEditorZoom = 0;
    // The draft changed in a way the editor must take (a new draft, a restyle, a resize).
    bool textEditorNeedsConfigure = false;

    // A handle of the draft is held: its drag goes on up to its release.
    bool holdsShapeHandle() const;
    bool holdsTextHandle() const;
};
