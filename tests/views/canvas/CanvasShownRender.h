#pragma once

#include "models/PaintProject.h"
#include "models/pixels/PixelCache.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Whether what a canvas view shows equals a fresh full render of its project.
//
// "Shows" is what the window holds for the viewport: the pixels painted so far, old ones kept
// wherever nothing was repainted, so a partial repaint that missed a pixel or a repaint that was
// spared wrongly leaves a difference (a render of the same view would draw it anew and hide it).
// The fresh render is what a new canvas view draws of the same project at the same viewport
// size, zoom and scroll position, with none of the shown view's state: through a store of its
// own, holding the project as it stands, with a pixel cache of its own, so every layer is
// decoded whole from its bytes alone, and every level of it below full size made from that
// image; and every visible layer is drawn, even one that the view would skip as hidden under an
// opaque layer or empty, and none from a composite of the layers under the selected one.
//
// The comparison covers the viewport's own pixels: the checkerboard, the layers, the edge line,
// the grid, the shadow and border. The shown view's eraser ring (it follows the pointer, which
// the fresh view has not seen) and the selection's marching ants (they move with the clock)
// have no counterpart there, nor have a draft's frame, handles and editor, widgets over the
// viewport that the window holds too: compare with another tool than the eraser (or once the
// pointer has left the viewport), no selection on screen and no draft open.
namespace CanvasShownRender {

// A store holding one project as its active one and a canvas view showing it at a zoom, its
// viewport's top-left corner at a point relative to canvas pixel (0, 0), in points (scroll
// (-20, -20) puts the canvas's corner 20 points inside the viewport). The workspace keeps its
// range: a scroll position beyond it ends at its edge.
struct ShownCanvas {
    std::unique_ptr<ProjectStore> store = std::make_unique<ProjectStore>(false);
    std::unique_ptr<CanvasView> view;

    ShownCanvas(const PaintProject& project, double zoom, QPointF scroll, QSize viewportSize = QSize(800, 600))
    {
        store->setOpenProjects({project});
        store->setActiveProjectID(project.id);
        store->setZoomScale(zoom);
        store->recordHistory(project.id, "New", "doc");
        view = std::make_unique<CanvasView>(*store);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(viewportSize);
        view->show();
        QApplication::processEvents();
        scrollTo(scroll);
    }

    // Scrolls so that the viewport's top-left corner lies at the point relative to the canvas.
    void scrollTo(QPointF scroll)
    {
        view->scrollWorkspaceTo(view->geometryAt().canvasDocumentOrigin(view->effectiveZoom()) + scroll);
        QApplication::processEvents();
    }

    const PaintProject& project() const { return store->openProjects().front(); }
    QWidget* target() const { return view->viewport(); }
    // Viewport position of a canvas point.
    QPointF at(double x, double y) const { return view->canvasOriginInViewport() + QPointF(x, y) * view->effectiveZoom(); }
};

inline void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, {});
    QApplication::sendEvent(w, &event);
}

// A drag through canvas points (beyond the canvas where they lie outside it), the screen
// repainted after every second step, as pointer moves come faster than repaints.
inline void dragThrough(ShownCanvas& c, const std::vector<QPointF>& points)
{
    QWidget* w = c.target();
    sendMouse(w, QEvent::MouseButtonPress, c.at(points.front().x(), points.front().y()), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < points.size(); ++i) {
        sendMouse(w, QEvent::MouseMove, c.at(points[i].x(), points[i].y()), Qt::NoButton, Qt::LeftButton);
        if (i % 2 == 0)
            QApplication::processEvents();
    }
    const QPointF last = points.back();
    sendMouse(w, QEvent::MouseButtonRelease, c.at(last.x(), last.y()), Qt::LeftButton, Qt::NoButton);
}

// The pointer leaves the viewport: the eraser's ring goes with it.
inline void pointerLeaves(ShownCanvas& c)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c.target(), &leave);
}

// What the window holds for the view's viewport, after the pending repaints.
inline QImage shownViewport(const CanvasView& view)
{
    QApplication::processEvents();
    QWidget* window = view.window();
    const QWidget* viewport = view.viewport();
    const QPoint corner = viewport->mapTo(window, QPoint(0, 0));
    const QPixmap grabbed = window->screen()->grabWindow(window->winId(), corner.x(), corner.y(),
                                                         viewport->width(), viewport->height());
    return grabbed.toImage().convertToFormat(QImage::Format_RGB32);
}

// What a new canvas view draws of `projects` (`active` shown), through a store and a pixel cache
// of its own, with the settings of `store` and the view's viewport size, zoom and scroll position.
inline QImage freshRender(const std::vector<PaintProject>& projects, const QUuid& active, ProjectStore& store,
                          const CanvasView& view)
{
    ProjectStore own(false);
    own.setOpenProjects(projects);
    own.setActiveProjectID(active);
    own.setZoomScale(view.effectiveZoom());
    own.setShowsPixelGrid(store.showsPixelGrid());
    own.setSelectedTool(store.selectedTool());
    own.setBrushSize(store.brushSize());
    EXPECT_NE(&own.pixels(), &store.pixels()) << "the fresh view decodes for itself";
    // Whole images first, so that no level is made in any other way than by reducing them.
    for (const PaintProject& project : projects) {
        if (project.id != active)
            continue;
        for (const PaintLayer& layer : project.layers) {
            if (layer.bitmapPNGData) {
                EXPECT_TRUE(own.pixels().decode(*layer.bitmapPNGData));
            }
        }
    }
    CanvasView fresh(own);
    fresh.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fresh.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fresh.setAttribute(Qt::WA_DontShowOnScreen);
    fresh.resize(view.viewport()->size());
    fresh.show();
    QApplication::processEvents();
    fresh.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value());
    fresh.verticalScrollBar()->setValue(view.verticalScrollBar()->value());
    EXPECT_EQ(fresh.canvasOriginInViewport(), view.canvasOriginInViewport()) << "the fresh view is placed as the shown one";
    QImage image = fresh.renderViewport(false, true).convertToFormat(QImage::Format_RGB32);
    fresh.hide();
    return image;
}

// What a new canvas view draws of the store's active project, through a store and a pixel cache
// of its own, with the view's viewport size, zoom and scroll position.
inline QImage freshRender(ProjectStore& store, const CanvasView& view)
{
    return freshRender(store.openProjects(), store.activeProjectID().value_or(QUuid()), store, view);
}

// Success when the view shows the fresh render of `project` (the store's settings); otherwise
// how many pixels differ and where, in viewport coordinates and relative to the canvas. Pixels
// within `ignored` (viewport coordinates) are not compared.
inline testing::AssertionResult showsFreshRenderOf(const PaintProject& project, ProjectStore& store,
                                                   const CanvasView& view, const QRegion& ignored = {})
{
    const QImage shown = shownViewport(view);
    const QImage fresh = freshRender({project}, project.id, store, view);
    if (shown.isNull() || shown.size() != fresh.size())
        return testing::AssertionFailure() << "the viewport could not be read";
    int count = 0;
    QRect bounds;
    QPoint first;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            if (a[x] != b[x] && (ignored.isEmpty() || !ignored.contains(QPoint(x, y)))) {
                if (count++ == 0)
                    first = QPoint(x, y);
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    if (count == 0)
        return testing::AssertionSuccess();
    const QPointF o = view.canvasOriginInViewport();
    return testing::AssertionFailure()
        << count << " pixels differ from a fresh render, within (" << bounds.x() << ", " << bounds.y() << ", "
        << bounds.width() << " x " << bounds.height() << ") of the viewport; the canvas's corner is at (" << o.x()
        << ", " << o.y() << "), zoom " << view.effectiveZoom() << "; first at (" << first.x() << ", " << first.y()
        << "): shown #" << QString::number(shown.pixel(first), 16).toStdString() << ", fresh #"
        << QString::number(fresh.pixel(first), 16).toStdString();
}

// Success when the view shows the fresh render of the store's active project (outside `ignored`).
inline testing::AssertionResult showsFreshRender(ProjectStore& store, const CanvasView& view,
                                                 const QRegion& ignored = {})
{
    const PaintProject* active = nullptr;
    for (const PaintProject& project : store.openProjects())
        if (project.id == store.activeProjectID())
            active = &project;
    if (!active)
        return testing::AssertionFailure() << "no active project";
    return showsFreshRenderOf(*active, store, view, ignored);
}

// Success when the canvas itself shows the fresh render of the store's active project: the
// workspace around the canvas (a window may give it colours of its own) and the selection's ants
// and handles (they move with the clock) are not compared.
inline testing::AssertionResult canvasShowsFreshRender(ProjectStore& store, const CanvasView& view)
{
    const std::optional<int> index = store.activeIndex();
    if (!index)
        return testing::AssertionFailure() << "no active project";
    const PaintProject& project = store.openProjects()[size_t(*index)];
    const QRectF canvas(view.canvasOriginInViewport(),
                        QSizeF(project.canvasWidth, project.canvasHeight) * view.effectiveZoom());
    const QRegion outside = QRegion(view.viewport()->rect()) - QRegion(canvas.toAlignedRect().adjusted(1, 1, -1, -1));
    return showsFreshRenderOf(project, store, view, outside + view.selectionOverlayDirtyRegion(true));
}

}
