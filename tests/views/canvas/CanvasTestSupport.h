/*
 * Puts a single project with one blank layer into a ProjectStore and shows it through a
 * CanvasView, so a test can send input at canvas coordinates and read back what was drawn. The
 * constructor fills the store before it builds the view on it. show() then displays and scrolls
 * the view, and at() reads the resulting origin and zoom to turn canvas points into viewport
 * pixels. Results come back through project() and layerImage().
 */
#pragma once

#include "common/EventLoopWait.h"
#include "models/PaintProject.h"
#include "models/png/PngCodec.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <memory>

// A store holding one active project with one empty layer, and a canvas view on it.
struct CanvasFixture {
    // Declared before the view, so it is destroyed after it: the view is built on a reference to
    // this store.
    std::unique_ptr<ProjectStore> store = std::make_unique<ProjectStore>(false);
    std::unique_ptr<CanvasView> view;
    QUuid projectID = QUuid::createUuid();
    QUuid layerID = QUuid::createUuid();

    CanvasFixture(double width, double height, QSize viewSize = QSize(800, 600), double zoom = 1)
    {
        PaintProject project;
        project.id = projectID;
        project.title = "Test";
        project.canvasWidth = width;
        project.canvasHeight = height;
        PaintLayer layer;
        layer.id = layerID;
        layer.name = "Layer 1";
        project.layers.push_back(layer);
        project.selectedLayerID = layerID;
        store->setOpenProjects({project});
        store->setActiveProjectID(projectID);
        store->setZoomScale(zoom);
        // The baseline entry "New", which an undo can return to.
        store->recordHistory(projectID, "New", "doc");
        view = std::make_unique<CanvasView>(*store);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(viewSize);
    }

    void show()
    {
        view->show();
        QApplication::processEvents();
        // The canvas's corner 20 points inside the viewport.
        view->scrollWorkspaceTo(view->geometryAt().canvasDocumentOrigin(view->effectiveZoom()) - QPointF(20, 20));
    }

    const PaintProject& project() const { return store->openProjects().front(); }
    PaintLayer& editableLayer(PaintProject& p) { return p.layers.front(); }

    QImage layerImage() const
    {
        const PaintLayer& layer = project().layers.front();
        if (!layer.bitmapPNGData)
            return {};
        // Missing data and a failed decode both give a null image, so callers check isNull()
        // before reading pixels.
        return PngCodec::decode(*layer.bitmapPNGData).value_or(QImage());
    }

    // Viewport position of a canvas point.
    QPoint at(double x, double y) const
    {
        const QPointF o = view->canvasOriginInViewport();
        const double z = view->effectiveZoom();
        // With the origin at (20, 20) and zoom 2, canvas point (10.5, 20.4) lands on 41 and 60.8,
        // floored to (41, 60).
        return QPoint(int(std::floor(o.x() + x * z)), int(std::floor(o.y() + y * z)));
    }

    QWidget* target() const { return view->viewport(); }
};
