#include "models/png/PngCodec.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// A 4000 × 3000 project with three layers: an opaque photo-like gradient, a half-transparent
// band layer and a sparse top layer.
struct CanvasBenchProject {
    std::unique_ptr<ProjectStore> store = std::make_unique<ProjectStore>(false);
    std::unique_ptr<CanvasView> view;
    QUuid projectID = QUuid::createUuid();

    explicit CanvasBenchProject(double zoom)
    {
        PaintProject project;
        project.id = projectID;
        project.canvasWidth = 4000;
        project.canvasHeight = 3000;
        for (int i = 0; i < 3; ++i) {
            QImage image(4000, 3000, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            if (i == 0) {
                QLinearGradient g(0, 0, 4000, 3000);
                g.setColorAt(0, QColor(30, 80, 160));
                g.setColorAt(1, QColor(220, 180, 60));
                p.fillRect(image.rect(), g);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(200, 30 * i, 40, 140));
                for (int k = 0; k < 40; ++k)
                    p.drawEllipse(QRectF(k * 97 % 3800, k * 131 % 2800, 180, 120));
            }
            p.end();
            PaintLayer layer;
            layer.id = QUuid::createUuid();
            layer.opacity = i == 1 ? 0.6 : 1;
            layer.bitmapPNGData = PngCodec::encode(image);
            project.layers.push_back(layer);
        }
        project.selectedLayerID = project.layers.back().id;
        store->setOpenProjects({project});
        store->setActiveProjectID(projectID);
        store->setZoomScale(zoom);
        view = std::make_unique<CanvasView>(*store);
        view->resize(1600, 1000);
        view->show();
        QApplication::processEvents();
        // Look at the middle of the canvas.
        view->scrollWorkspaceTo(view->geometryAt().canvasDocumentOrigin(zoom) + QPointF(2000, 1500) * zoom
                                - QPointF(800, 500));
        view->renderViewport(); // decoded layers are in the store's pixel cache from here on
    }

    // A mouse event at a point of the canvas (zoom 1).
    void mouse(QEvent::Type type, QPointF canvas, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* w = view->viewport();
        const QPointF pos = view->canvasOriginInViewport() + canvas;
        QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, {});
        QApplication::sendEvent(w, &event);
    }
};

void BM_CanvasRepaint(benchmark::State& state)
{
    const double zoom = state.range(0) / 100.0;
    CanvasBenchProject bench(zoom);
    for (auto _ : state) {
        QImage image = bench.view->renderViewport();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("1600x1000 viewport, zoom " + std::to_string(zoom));
}
BENCHMARK(BM_CanvasRepaint)->Arg(25)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);

// A scroll step: the scroll bar moves and the viewport is repainted.
void BM_CanvasScrollStep(benchmark::State& state)
{
    CanvasBenchProject bench(1);
    QScrollBar* bar = bench.view->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(bar->value() + ((step++ % 2) ? -40 : 40));
        QImage image = bench.view->renderViewport();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CanvasScrollStep)->Unit(benchmark::kMillisecond);

// One brush segment during a stroke (its pointer event, the live image and the dirty
// repaint request), with the stroke begun outside the timing.
void BM_CanvasBrushSegment(benchmark::State& state)
{
    CanvasBenchProject bench(1);
    bench.store->setBrushSize(12);
    const auto send = [&bench](QEvent::Type type, QPointF canvas, Qt::MouseButton button, Qt::MouseButtons buttons) {
        bench.mouse(type, canvas, button, buttons);
    };
    send(QEvent::MouseButtonPress, QPointF(2000, 1500), Qt::LeftButton, Qt::LeftButton);
    double x = 2000;
    double dir = 1;
    for (auto _ : state) {
        x += 3 * dir;
        if (x > 2700 || x < 1300)
            dir = -dir;
        send(QEvent::MouseMove, QPointF(x, 1500 + (int(x) % 40)), Qt::NoButton, Qt::LeftButton);
    }
    // Ends the stroke (one PNG encode) after the timed loop.
    send(QEvent::MouseButtonRelease, QPointF(x, 1500), Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_CanvasBrushSegment)->Unit(benchmark::kMicrosecond);

// The start of a brush stroke: the press and the first dab, which takes the layer's pixels
// for the live image. The release (the commit) is outside the timing.
void BM_CanvasStrokeStart(benchmark::State& state)
{
    CanvasBenchProject bench(1);
    bench.store->setBrushSize(12);
    const auto send = [&bench](QEvent::Type type, QPointF canvas, Qt::MouseButton button, Qt::MouseButtons buttons) {
        bench.mouse(type, canvas, button, buttons);
    };
    int step = 0;
    for (auto _ : state) {
        const QPointF at(1400 + 37 * (step % 30), 1200 + 23 * (step % 20));
        ++step;
        const auto start = std::chrono::steady_clock::now();
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, at + QPointF(6, 4), Qt::NoButton, Qt::LeftButton);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        send(QEvent::MouseButtonRelease, at + QPointF(6, 4), Qt::LeftButton, Qt::NoButton);
        // Strokes are a moment apart when a person paints: background work of the last one ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
}
BENCHMARK(BM_CanvasStrokeStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

}
