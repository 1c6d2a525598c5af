#include "BenchApplication.h"
#include "BenchReference.h"
#include "EditorWindowSession.h"
#include "app/AppCommands.h"
#include "app/WindowCoordinator.h"
#include "models/png/PngCodec.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// What a user waits for in the real editor window, on two 4000 × 3000 photos opened from PNG
// files (three layers each, 30 strokes of history, persistence on; see EditorWindowSession):
// each step is the user's input through the window's own controls, timed as the busy time of
// the UI thread from the input until 400 ms later (the repaints, the deferred work and every
// other event in that time; the recovery writer is never waited for). The next input follows
// at once, so steps are 400 ms apart and nothing the program does between them goes untimed.
// Each figure is the median of 5 steps ("ms") and its ratio to one memcpy of a 48 MB layer
// timed in the same run ("x_memcpy").
namespace {

constexpr int samples = 5;

EditorWindowSession& session()
{
    static EditorWindowSession& s = BenchApplication::keepUntilQuit(std::make_unique<EditorWindowSession>());
    return s;
}

// Runs `samples` steps: before(i) untimed (its own events handled), then step(i) timed.
void runSteps(benchmark::State& state, const std::function<void(int)>& before, const std::function<void(int)>& step)
{
    EditorWindowSession& s = session();
    std::vector<double> seconds;
    int i = 0;
    for (auto _ : state) {
        if (before) {
            before(i);
            s.pause(400);
        }
        const double busy = s.respond([&] { step(i); });
        state.SetIterationTime(busy);
        seconds.push_back(busy);
        ++i;
    }
    BenchReference::reportAgainstMemcpy(state, BenchReference::median(seconds));
}

#define EDITOR_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(samples)

AppCommands& commands() { return session().windows().commands(); }

// Mouse-up at the end of a wave across the canvas (press and drag untimed).
void BM_EditorWindow_BrushStroke(benchmark::State& state)
{
    session().chooseTool(PaintTool::paintbrush);
    runSteps(state, [](int i) { session().pressAndDragStroke(100 + i); }, [](int) { session().releaseStroke(); });
}
EDITOR_BENCHMARK(BM_EditorWindow_BrushStroke);

// A paint bucket click on the photo (match 50 %), at a new place each time.
void BM_EditorWindow_PaintBucketClick(benchmark::State& state)
{
    session().chooseTool(PaintTool::paintBucket);
    runSteps(state, nullptr, [](int i) { session().clickCanvas(QPointF(500 + 700 * i, 400 + 450 * i)); });
    session().chooseTool(PaintTool::paintbrush);
}
EDITOR_BENCHMARK(BM_EditorWindow_PaintBucketClick);

// Image ▸ Invert from the menu.
void BM_EditorWindow_Invert(benchmark::State& state)
{
    runSteps(state, nullptr, [](int) { commands().invert->trigger(); });
}
EDITOR_BENCHMARK(BM_EditorWindow_Invert);

// The selected layer's opacity through the layers panel's properties button.
void BM_EditorWindow_LayerOpacity(benchmark::State& state)
{
    runSteps(state, nullptr, [](int i) { session().changeSelectedLayerOpacity(i % 2 ? 0.8 : 0.6); });
}
EDITOR_BENCHMARK(BM_EditorWindow_LayerOpacity);

// Layers ▸ Add Layer from the menu; each new layer is undone again before the next (untimed).
void BM_EditorWindow_AddLayer(benchmark::State& state)
{
    runSteps(state, [](int i) { if (i > 0) commands().undo->trigger(); }, [](int) { commands().addLayer->trigger(); });
    commands().undo->trigger();
    session().pause(400);
}
EDITOR_BENCHMARK(BM_EditorWindow_AddLayer);

// Edit ▸ Undo from the menu, redone before the next (untimed).
void BM_EditorWindow_Undo(benchmark::State& state)
{
    runSteps(state, [](int i) { if (i > 0) commands().redo->trigger(); }, [](int) { commands().undo->trigger(); });
    commands().redo->trigger();
    session().pause(400);
}
EDITOR_BENCHMARK(BM_EditorWindow_Undo);

// Edit ▸ Redo from the menu, after an untimed undo.
void BM_EditorWindow_Redo(benchmark::State& state)
{
    runSteps(state, [](int) { commands().undo->trigger(); }, [](int) { commands().redo->trigger(); });
}
EDITOR_BENCHMARK(BM_EditorWindow_Redo);

int selectedEntry()
{
    EditorWindowSession& s = session();
    return s.store().history(s.activeProject().id).selectedIndex;
}

// A click on the history row 20 steps back, then (untimed) on the last step again.
void BM_EditorWindow_HistoryRow20Back(benchmark::State& state)
{
    const int last = selectedEntry();
    runSteps(state, [last](int i) { if (i > 0) session().clickHistoryRow(last); },
             [last](int) { session().clickHistoryRow(last - 20); });
    session().clickHistoryRow(last);
    session().pause(400);
}
EDITOR_BENCHMARK(BM_EditorWindow_HistoryRow20Back);

// A click on the history row 20 steps forward, after an untimed click 20 steps back.
void BM_EditorWindow_HistoryRow20Forward(benchmark::State& state)
{
    const int last = selectedEntry();
    runSteps(state, [last](int) { session().clickHistoryRow(last - 20); },
             [last](int) { session().clickHistoryRow(last); });
}
EDITOR_BENCHMARK(BM_EditorWindow_HistoryRow20Forward);

// A click on the other project's tab, back and forth.
void BM_EditorWindow_TabSwitch(benchmark::State& state)
{
    runSteps(state, nullptr, [](int i) { session().clickTab(i % 2 ? 0 : 1); });
    session().clickTab(0);
    session().pause(400);
}
EDITOR_BENCHMARK(BM_EditorWindow_TabSwitch);

// Other menu commands of ordinary editing, each undone again before the next (untimed) where it
// is a step of the history: what the user waits for beyond the targets above.
void BM_EditorWindow_MenuCommand(benchmark::State& state, QAction* AppCommands::*action, bool undone)
{
    runSteps(state, [undone](int i) { if (undone && i > 0) commands().undo->trigger(); },
             [action](int) { (commands().*action)->trigger(); });
    if (undone) {
        commands().undo->trigger();
        session().pause(400);
    }
}
#define EDITOR_MENU_BENCHMARK(name, action, undone) \
    BENCHMARK_CAPTURE(BM_EditorWindow_MenuCommand, name, &AppCommands::action, undone) \
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(samples)
EDITOR_MENU_BENCHMARK(FlipHorizontal, flipHorizontal, true);
EDITOR_MENU_BENCHMARK(DuplicateLayer, duplicateLayer, true);
EDITOR_MENU_BENCHMARK(MergeLayerDown, mergeLayerDown, true);
EDITOR_MENU_BENCHMARK(DeleteLayer, deleteLayer, true);
EDITOR_MENU_BENCHMARK(SelectAll, selectAll, true);
EDITOR_MENU_BENCHMARK(Copy, copy, false);
EDITOR_MENU_BENCHMARK(ZoomIn, zoomIn, false);

// One step of the options bar's brush-size slider, up and down.
void BM_EditorWindow_BrushSizeStep(benchmark::State& state)
{
    session().chooseTool(PaintTool::paintbrush);
    runSteps(state, nullptr, [](int i) { session().stepBrushSize(i % 2 == 0); });
}
EDITOR_BENCHMARK(BM_EditorWindow_BrushSizeStep);

// Opening a photo PNG through the program's open path until the canvas has painted it, against
// decoding the same file alone; the project is closed again after each (untimed).
void BM_EditorWindow_OpenPhotoToFirstPaint(benchmark::State& state)
{
    EditorWindowSession& s = session();
    const QString path = s.writePhotoFile(QStringLiteral("Opened.png"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        state.SkipWithError("the photo could not be read");
    const QByteArray bytes = file.readAll();

    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watch;
    s.canvas().viewport()->installEventFilter(&watch);

    std::vector<double> openSeconds, decodeSeconds;
    for (auto _ : state) {
        QElapsedTimer decodeClock;
        decodeClock.start();
        benchmark::DoNotOptimize(PngCodec::decode(PngData(bytes)));
        decodeSeconds.push_back(double(decodeClock.nsecsElapsed()) / 1e9);

        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        const size_t before = s.store().openProjects().size();
        s.windows().openFiles({path});
        // The canvas paints the new project on a later turn of the event loop.
        while (!(watch.painted && s.store().openProjects().size() > before) && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        openSeconds.push_back(seconds);

        s.pause(400);
        if (const std::optional<QUuid> opened = s.store().activeProjectID())
            s.windows().closeProject(*opened);
        s.clickTab(0);
        s.pause(400);
    }
    s.canvas().viewport()->removeEventFilter(&watch);
    const double open = BenchReference::median(openSeconds);
    const double decode = BenchReference::median(decodeSeconds);
    BenchReference::reportAgainstMemcpy(state, open);
    state.counters["decode_ms"] = decode * 1000;
    state.counters["x_decode"] = open / decode;
}
EDITOR_BENCHMARK(BM_EditorWindow_OpenPhotoToFirstPaint);

}
