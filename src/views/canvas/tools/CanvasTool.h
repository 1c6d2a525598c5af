#pragma once

#include "models/ToolVocabulary.h"

#include <QObject>
#include <QPointF>

class QPainter;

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
};

// A family of canvas tools. The canvas hands every left-button drag of a tool to the family
// object its table names for that tool, and asks the active family to paint over the canvas
// and to close its unfinished work. A family holds the state of its own gestures and reaches
// the document only through the context it was built with.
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
    // The pointer moved with no button held.
    virtual void hover(const CanvasToolEvent&) {}
    // The family paints with the right button too (in the secondary colour).
    virtual bool takesSecondaryButton() const { return false; }
    // The tool's drags and hover work across the whole workspace, beyond the canvas image.
    virtual bool takesWorkspaceDrags(PaintTool) const { return false; }
    // The held modifier keys changed during the family's drag.
    virtual void modifiersChanged(Qt::KeyboardModifiers) {}
    // Drawn over the rendered canvas, in viewport coordinates.
    virtual void paintOverlay(QPainter&) {}
    // The drag this family started is kept (a command is about to change the document) or
    // dropped (the canvas goes to another project, or a change from outside replaced what it
    // worked on).
    virtual void commit() {}
    virtual void cancel() {}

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
