#pragma once

#include "views/canvas/CanvasTestSupport.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/DraftHandle.h"
#include "views/canvas/InlineCanvasTextEditor.h"

#include <QMouseEvent>
#include <QStringList>

#include <functional>

// Pointer input for the canvas tools: presses, drags and handle drags with explicit buttons,
// modifiers and screen positions.
namespace CanvasToolTest {

inline void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers, std::optional<QPointF> global = std::nullopt)
{
    QMouseEvent event(type, pos, global.value_or(w->mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

// Press at one canvas point, move to the other, release there.
inline void drag(CanvasFixture& f, QPointF from, QPointF to, Qt::KeyboardModifiers releaseModifiers = {},
                 Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* w = f.target();
    sendMouse(w, QEvent::MouseButtonPress, f.at(from.x(), from.y()), button, button, {});
    sendMouse(w, QEvent::MouseMove, f.at(to.x(), to.y()), Qt::NoButton, button, {});
    sendMouse(w, QEvent::MouseButtonRelease, f.at(to.x(), to.y()), button, Qt::NoButton, releaseModifiers);
}

inline void click(CanvasFixture& f, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* w = f.target();
    sendMouse(w, QEvent::MouseButtonPress, f.at(at.x(), at.y()), button, button, {});
    sendMouse(w, QEvent::MouseButtonRelease, f.at(at.x(), at.y()), button, Qt::NoButton, {});
}

// Drags a handle from its centre by the delta in screen points, in steps; the handle may move
// with the draft, so every event carries the pointer's screen position. `midway` runs after the
// first half of the steps, with the button held.
inline void dragHandle(QWidget* handle, QPointF delta, Qt::KeyboardModifiers modifiers = {}, int steps = 2,
                       const std::function<void()>& midway = {})
{
    const QPointF local = QRectF(handle->rect()).center();
    const QPointF global = handle->mapToGlobal(local);
    sendMouse(handle, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, modifiers, global);
    for (int i = 1; i <= steps; ++i) {
        const QPointF g = global + delta * (double(i) / steps);
        sendMouse(handle, QEvent::MouseMove, handle->mapFromGlobal(g), Qt::NoButton, Qt::LeftButton, modifiers, g);
        if (i == steps / 2 && midway)
            midway();
    }
    const QPointF end = global + delta;
    sendMouse(handle, QEvent::MouseButtonRelease, handle->mapFromGlobal(end), Qt::LeftButton, Qt::NoButton, modifiers,
              end);
}

inline QStringList historyTitles(const ProjectStore& store, const QUuid& id)
{
    QStringList titles;
    for (const PaintHistoryEntry& e : store.history(id).entries)
        titles << e.title;
    return titles;
}

inline void setLayerImage(CanvasFixture& f, const QImage& image, int layer = 0)
{
    PaintProject p = f.project();
    p.layers[size_t(layer)].bitmapPNGData = PngCodec::encode(image);
    f.store->setOpenProject(0, p);
}

inline void changeLayer(CanvasFixture& f, const std::function<void(PaintLayer&)>& change, int layer = 0)
{
    PaintProject p = f.project();
    change(p.layers[size_t(layer)]);
    f.store->setOpenProject(0, p);
}

// Adds an empty layer on top, without selecting it; its id.
inline QUuid addEmptyLayer(CanvasFixture& f, const QString& name, int project = 0)
{
    PaintProject p = f.store->openProjects()[size_t(project)];
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = name;
    p.layers.push_back(layer);
    f.store->setOpenProject(project, p);
    return layer.id;
}

inline QImage solidImage(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

inline QImage imageOf(const PaintLayer& layer)
{
    return layer.bitmapPNGData ? PngCodec::decode(*layer.bitmapPNGData).value_or(QImage()) : QImage();
}

}
