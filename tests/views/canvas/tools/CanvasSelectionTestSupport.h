/*
 * Turns points on the canvas into left-button mouse events for the widget under test, and sets up
 * and reads the project around them. A gesture goes through point to viewport positions, then
 * press, move and release, which all end in send. Set-up takes another path: setSelection and
 * paintLayer change the project through edit, with no pointer input.
 */
#pragma once

#include "views/canvas/CanvasTestSupport.h"

#include <QMouseEvent>
#include <QPainter>

#include <initializer_list>
#include <utility>

// Drives a canvas with exact (fractional) pointer positions, given in canvas pixels.
struct SelectionCanvas : CanvasFixture {
    using CanvasFixture::CanvasFixture;

    // Viewport position of a canvas point, exactly.
    QPointF point(double x, double y) const
    {
        // Origin and zoom are read at each call, so a point taken before the canvas moves in the
        // view goes stale. With the origin at (100, 50) and zoom 0.5, canvas point (240, 200)
        // gives (220, 150).
        return view->canvasOriginInViewport() + QPointF(x, y) * view->effectiveZoom();
    }

    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* w = target();
        QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, modifiers);
        // Delivered synchronously: the handlers have run when this returns, but repaints they
        // schedule may still be pending.
        QApplication::sendEvent(w, &event);
    }
    void press(QPointF pos, Qt::KeyboardModifiers m = {})
    {
        send(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, m);
    }
    // Qt reports no causing button for a move; the held left button makes it a drag.
    void move(QPointF pos, Qt::KeyboardModifiers m = {}) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton, m); }
    void release(QPointF pos, Qt::KeyboardModifiers m = {})
    {
        send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, m);
    }
    // A press, one move per further point, and the release at the last point.
    void drag(std::initializer_list<QPointF> points, Qt::KeyboardModifiers m = {})
    {
        // Needs at least one point; a single one gives a press and release with no move.
        const QPointF* p = points.begin();
        press(*p, m);
        for (++p; p != points.end(); ++p)
            move(*p, m);
        release(*(points.end() - 1), m);
    }

    QStringList titles() const
    {
        QStringList list;
        for (const PaintHistoryEntry& e : store->history(projectID).entries)
            list << e.title;
        return list;
    }
    QString lastSymbol() const { return store->history(projectID).entries.back().symbolName; }

    void edit(const std::function<void(PaintProject&)>& change)
    {
        // The change works on a copy, stored whole in one call.
        PaintProject p = project();
        change(p);
        store->setOpenProject(0, p);
    }
    void setSelection(std::optional<PixelSelection> selection)
    {
        edit([&](PaintProject& p) {
            // The flag follows the selection, so nullopt clears both.
            p.isCanvasSelected = selection.has_value();
            p.pixelSelection = selection;
        });
    }
    // Fills the rectangles of the layer with the colours (the rest transparent).
    void paintLayer(std::initializer_list<std::pair<QRect, QColor>> blocks)
    {
        QImage image(int(project().canvasWidth), int(project().canvasHeight), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (const auto& [rect, color] : blocks)
            painter.fillRect(rect, color);
        painter.end();
        edit([&](PaintProject& p) { p.layers.front().bitmapPNGData = PngCodec::encode(image); });
    }
};

inline QRectF rectOf(const PixelSelection& s) { return QRectF(s.x, s.y, s.width, s.height); }
