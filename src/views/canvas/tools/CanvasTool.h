#pragma once

#include "models/ToolVocabulary.h"

#include <QObject>
#include <QPointF>

// One pointer event as a tool sees it, in each coordinate space a tool may want.
struct CanvasToolEvent {
    // The interactive view: the canvas image and its handle gutter, at the current zoom.
    QPointF local;
    // The whole workspace, padding included.
    QPointF workspace;
    // The pointer's travel since the press, in viewport points.
    QPointF translation;
    Qt::KeyboardModifiers modifiers;
    // The canvas point the canvas takes the event to be at: clamped to the canvas, or beyond it
    // for the tools that work across the whole workspace.
    QPointF canvasPoint;
    // The left button, or the right one for a family that paints with it.
    Qt::MouseButton button = Qt::LeftButton;
    // The tool the drag began with: a tool chosen while the button is held does not take it over.
    PaintTool tool = PaintTool::paintbrush;
    // A left drag that arrived on the workspace layer rather than on the canvas image.
    bool onWorkspace = false;
};

// A family of canvas tools. The canvas hands every drag to the family object its table names for
// the tool selected at the press, and that family gets every event of the drag up to its
// release, whatever tool is chosen meanwhile. A family holds the state of its own gestures and
// reaches the document only through the context it was built with.
//
// A family object lives as long as its canvas; it is a QObject so that what it connects to the
// store's settings goes away with it.
class CanvasTool : public QObject {
public:
    ~CanvasTool() override = default;

    // The drag's first event, its moves and its release. A press is also its first position.
    // The release draws nothing by itself: where its point counts, the canvas sends a move first.
    virtual void press(const CanvasToolEvent&) {}
    virtual void move(const CanvasToolEvent&) {}
    virtual void release(const CanvasToolEvent&) {}
    // The family paints with the right button too (in the secondary colour).
    virtual bool takesSecondaryButton() const { return false; }
    // The tool's drags and hover work across the whole workspace, beyond the canvas image.
    virtual bool takesWorkspaceDrags(PaintTool) const { return false; }
    // A drag the tool takes on the canvas image only may begin beyond it all the same at this
    // point (interactive-view coordinates): on something drawn there that the drag works on.
    virtual bool takesPressBeyondCanvasImage(PaintTool, QPointF /*local*/) const { return false; }
    // Each move of the tool's drags stands for where the pointer is now, not for the way it came
    // (a move of the selection, say, unlike a stroke): moves that come faster than the screen
    // shows them may be taken at the screen's pace, the latest standing for those before it.
    virtual bool followsOnlyTheLatestPoint(PaintTool) const { return false; }
    // The held modifier keys changed during the family's drag.
    virtual void modifiersChanged(Qt::KeyboardModifiers) {}
    // A change from outside meets the family's drag: the drag's work is kept (a command is about
    // to change the document) or dropped (the canvas goes to another project, or a change
    // replaced what the drag worked on). True when the drag had work under way: the canvas then
    // ignores the rest of its events.
    virtual bool interruptDrag(bool /*keepsWork*/) { return false; }
    // The project was written from outside during the family's drag: false when the write took
    // away what the drag works on, which is then dropped.
    virtual bool dragWorkStands() const { return true; }

    // --- drafts: work that outlives its drag until it is committed ---
    virtual bool hasDraft() const { return false; }
    // Every way of closing a draft commits it; one that cannot draw is dropped silently.
    virtual void commitDraft() {}
    // Puts the draft's widgets where the canvas shows the draft now, or hides them.
    virtual void placeOverlay() {}
    // The project changed from outside the family (an undo, a command from the menus).
    virtual void projectChanged() {}
    // Another family's tool was chosen.
    virtual void deactivate() {}
};
