#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

// The eight handles of a selection rectangle (and of a shape draft), in the order they are
// drawn and hit-tested: the first handle whose box holds the pointer wins.
enum class SelectionHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

inline constexpr std::array<SelectionHandle, 8> allSelectionHandles = {
    SelectionHandle::topLeft,     SelectionHandle::top,    SelectionHandle::topRight,   SelectionHandle::right,
    SelectionHandle::bottomRight, SelectionHandle::bottom, SelectionHandle::bottomLeft, SelectionHandle::left,
};

// The case name, such as "topLeft".
QString selectionHandleID(SelectionHandle handle);

// The handle's point on the rectangle: a corner or an edge's midpoint.
QPointF selectionHandlePoint(SelectionHandle handle, const QRectF& rect);

// What a drag on a selection does: move it, or resize it from one handle.
struct SelectionDragMode {
    enum class Kind { move, resize };
    Kind kind = Kind::move;
    SelectionHandle handle = SelectionHandle::topLeft; // meaningful for resize only

    static SelectionDragMode move() { return {}; }
    static SelectionDragMode resize(SelectionHandle h) { return {Kind::resize, h}; }
    bool isResize() const { return kind == Kind::resize; }

    friend bool operator==(const SelectionDragMode& a, const SelectionDragMode& b)
    {
        return a.kind == b.kind && (a.kind == Kind::move || a.handle == b.handle);
    }
};

// The rectangle after dragging one handle by the translation (in the rectangle's units). An
// edge never comes closer than 1 to the opposite edge, so the rectangle never flips. With
// keepsAspectRatio a corner keeps the opposite corner fixed and lets the larger change lead;
// an edge handle keeps the rectangle centred on the other axis.
QRectF resizedRect(const QRectF& rect, SelectionHandle handle, QSizeF translation, bool keepsAspectRatio);
