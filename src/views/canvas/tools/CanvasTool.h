#pragma once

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
    virtual void press(const CanvasToolEvent&) {}
    virtual void move(const CanvasToolEvent&) {}
    virtual void release(const CanvasToolEvent&) {}
    // The pointer moved with no button held.
    virtual void hover(const CanvasToolEvent&) {}
    // Drawn over the rendered canvas, in viewport coordinates.
    virtual void paintOverlay(QPainter&) {}
    // Unfinished work is kept (a command is about to change the document) or dropped (the
    // canvas goes to another project, or a change from outside replaced what it worked on).
    virtual void commit() {}
    virtual void cancel() {}
};
