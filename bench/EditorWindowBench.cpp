#include "BenchApplication.h"
#include "BenchReference.h"
#include "EditorWindowSession.h"
#include "app/AppCommands.h"
#include "app/WindowCoordinator.h"
#include "models/png/PngCodec.h"
#include "services/io/ProjectFileService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QFile>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a user waits for in the real editor window, on three projects, one after the other, each
// with a second project like it in another tab (30 strokes of history each, persistence on; see
// EditorWindowSession):
//   4000 × 3000, 3 layers      the benchmarks' plain names (BM_EditorWindow_BrushStroke, …)
//   8000 × 6000, 3 layers      the same names ending in /8000x6000_3layers
//   4000 × 3000, 20 layers     the same names ending in /4000x3000_20layers
// Each step is the user's input through the window's own controls, timed as the busy time of the
// UI thread from the input until 400 ms later (the repaints, the deferred work and every other
// event in that time; the recovery writer is never waited for). The next input follows at once,
// so steps are 400 ms apart and nothing the program does between them goes untimed.
//
// Counters of each figure: "ms", the median of 5 steps; "x_memcpy", its ratio to one memcpy of a
// 4000 × 3000 layer (48 MB) timed in the same run ("memcpy_ms"), and "x_layer_memcpy", its ratio
// to one memcpy of a layer of the project's own size ("layer_memcpy_ms"); "full_decodes", the
// whole PNGs decoded because no cache held them, per step on average (on any thread, during the
// step's 400 ms).
//
// Most figures are warm: the same action again and again, so what it needs was used a moment
// before. The ones ending in "Cold" are the first of their kind, as a user meets them: the first
// switch to a tab whose project was edited and not shown since, and a jump of 20 history rows to
// a step nobody went back to before.
//
// One project alone: --benchmark_filter='EditorWindow.*8000x6000' (or 'EditorWindow.*20layers'),
// and for the first: --benchmark_filter='EditorWindow_[A-Za-z0-9]*(/[A-Z][A-Za-z]*)?/iter'.
namespace {

constexpr int samples = 5;

struct BenchProject {
    std::string suffix; // of the benchmarks' names; empty for the first project
    int width;
    int height;
    int layers;
};

const std::vector<BenchProject>& projects()
{
    static const std::vector<BenchProject> all = {
        {"", 4000, 3000, 3},
        {"/8000x6000_3layers", 8000, 6000, 3},
        {"/4000x3000_20layers", 4000, 3000, 20},
    };
    return all;
}

// The project whose benchmark runs now; its session is made when first asked for.
const BenchProject* current = nullptr;

EditorWindowSession& session()
{
    EditorWindowSession::Options options;
    options.width = current->width;
    options.height = current->height;
    options.layerCount = current->layers;
    return EditorWindowSession::shared(options);
}

AppCommands& commands() { return session().windows().commands(); }

int selectedEntry()
{
    EditorWindowSession& s = session();
    return s.store().history(s.activeProject().id).selectedIndex;
}

void report(benchmark::State& state, double seconds)
{
    BenchReference::reportAgainstMemcpy(state, seconds, current->width, current->height);
}

// Runs `samples` steps: before(i) untimed (its own events handled), then step(i) timed. Answers
// each step's seconds.
std::vector<double> runSteps(benchmark::State& state, const std::function<void(int)>& before,
                             const std::function<void(int)>& step)
{
    EditorWindowSession& s = session();
    std::vector<double> seconds;
    qint64 decodes = 0;
    int i = 0;
    for (auto _ : state) {
        if (before) {
            before(i);
            s.pause(400);
        }
        const qint64 decodesBefore = s.fullDecodeCount();
        const double busy = s.respond([&] { step(i); });
        decodes += s.fullDecodeCount() - decodesBefore;
        state.SetIterationTime(busy);
        seconds.push_back(busy);
        ++i;
    }
    report(state, BenchReference::median(seconds));
    state.counters["full_decodes"] = seconds.empty() ? 0.0 : double(decodes) / double(seconds.size());
    return seconds;
}

// Mouse-up at the end of a wave across the canvas (press and drag untimed). Beside it,
// "drag_ms": the median busy time of the press and the drag (their moves, and one repaint at
// the drag's end).
void brushStroke(benchmark::State& state)
{
    session().chooseTool(PaintTool::paintbrush);
    std::vector<double> drags;
    runSteps(state, [&drags](int i) {
        const double before = BenchApplication::busySeconds();
        BenchApplication::runAsEvent([i] { session().pressAndDragStroke(100 + i); });
        drags.push_back(BenchApplication::busySeconds() - before);
    }, [](int) { session().releaseStroke(); });
    state.counters["drag_ms"] = BenchReference::median(drags) * 1000;
}

// A paint bucket click on the photo (match 50 %), at a new place each time.
void paintBucketClick(benchmark::State& state)
{
    session().chooseTool(PaintTool::paintBucket);
    const double w = current->width / 4000.0, h = current->height / 3000.0;
    runSteps(state, nullptr, [w, h](int i) { session().clickCanvas(QPointF(w * (500 + 700 * i), h * (400 + 450 * i))); });
    session().chooseTool(PaintTool::paintbrush);
}

// Image ▸ Invert from the menu.
void invert(benchmark::State& state)
{
    runSteps(state, nullptr, [](int) { commands().invert->trigger(); });
}

// The selected layer's opacity through the layers panel's properties button.
void layerOpacity(benchmark::State& state)
{
    runSteps(state, nullptr, [](int i) { session().changeSelectedLayerOpacity(i % 2 ? 0.8 : 0.6); });
}

// Layers ▸ Add Layer from the menu; each new layer is undone again before the next (untimed).
void addLayer(benchmark::State& state)
{
    runSteps(state, [](int i) { if (i > 0) commands().undo->trigger(); }, [](int) { commands().addLayer->trigger(); });
    commands().undo->trigger();
    session().pause(400);
}

// Edit ▸ Undo from the menu, redone before the next (untimed).
void undo(benchmark::State& state)
{
    runSteps(state, [](int i) { if (i > 0) commands().redo->trigger(); }, [](int) { commands().undo->trigger(); });
    commands().redo->trigger();
    session().pause(400);
}

// Edit ▸ Redo from the menu, after an untimed undo.
void redo(benchmark::State& state)
{
    runSteps(state, [](int) { commands().undo->trigger(); }, [](int) { commands().redo->trigger(); });
}

// A click on the history row 20 steps back, then (untimed) on the last step again.
void historyRow20Back(benchmark::State& state)
{
    const int last = selectedEntry();
    runSteps(state, [last](int i) { if (i > 0) session().clickHistoryRow(last); },
             [last](int) { session().clickHistoryRow(last - 20); });
    session().clickHistoryRow(last);
    session().pause(400);
}

// A click on the history row 20 steps forward, after an untimed click 20 steps back.
void historyRow20Forward(benchmark::State& state)
{
    const int last = selectedEntry();
    runSteps(state, [last](int) { session().clickHistoryRow(last - 20); },
             [last](int) { session().clickHistoryRow(last); });
}

// Sets "away_ms" and "back_ms": the medians of the steps to the second tab and of those back to
// the first, taken in turn.
void reportBothWays(benchmark::State& state, const std::vector<double>& seconds)
{
    std::vector<double> away, back;
    for (size_t i = 0; i < seconds.size(); ++i)
        (i % 2 == 0 ? away : back).push_back(seconds[i]);
    state.counters["away_ms"] = BenchReference::median(away) * 1000;
    state.counters["back_ms"] = BenchReference::median(back) * 1000;
}

// A click on the other project's tab, back and forth.
void tabSwitch(benchmark::State& state)
{
    reportBothWays(state, runSteps(state, nullptr, [](int i) { session().clickTab(i % 2 ? 0 : 1); }));
    session().clickTab(0);
    session().pause(400);
}

// A click on the history row 20 steps back, each time to a step nobody went back to before: the
// steps before the one the other history benchmarks went to. Each starts (untimed) from the
// step after the one the last started from, and ends on the last step again.
void historyRow20BackCold(benchmark::State& state)
{
    const int last = selectedEntry();
    runSteps(state, [last](int i) { session().clickHistoryRow(last - 1 - i); },
             [last](int i) { session().clickHistoryRow(last - 21 - i); });
    session().clickHistoryRow(last);
    session().pause(400);
}

// A click on the other project's tab after a brush stroke on this one (untimed): each switch
// goes to a project that was edited and not shown since. Before the first, the second project
// gets a stroke of its own in the same way. Beside it, "after_setup_…": the session's first
// switch back to the first project, after the second one's opening and 30 strokes.
void tabSwitchCold(benchmark::State& state)
{
    EditorWindowSession& s = session();
    s.chooseTool(PaintTool::paintbrush);
    s.clickTab(1);
    s.pause(400);
    s.stroke(200);
    s.pause(400);
    s.clickTab(0);
    s.pause(400);
    reportBothWays(state, runSteps(state, [](int i) { session().stroke(201 + i); },
                                   [](int i) { session().clickTab(i % 2 ? 0 : 1); }));
    s.clickTab(0);
    s.pause(400);
    if (const std::optional<EditorWindowSession::TimedStep>& first = s.firstSwitch()) {
        state.counters["after_setup_ms"] = first->seconds * 1000;
        state.counters["after_setup_x_memcpy"] = first->seconds / BenchReference::layerMemcpySeconds();
        state.counters["after_setup_full_decodes"] = double(first->fullDecodes);
    }
}

// Other menu commands of ordinary editing, each undone again before the next (untimed) where it
// is a step of the history: what the user waits for beyond the targets above.
void menuCommand(benchmark::State& state, QAction* AppCommands::*action, bool undone)
{
    runSteps(state, [undone](int i) { if (undone && i > 0) commands().undo->trigger(); },
             [action](int) { (commands().*action)->trigger(); });
    if (undone) {
        commands().undo->trigger();
        session().pause(400);
    }
}

// One step of the options bar's brush-size slider, up and down.
void brushSizeStep(benchmark::State& state)
{
    session().chooseTool(PaintTool::paintbrush);
    runSteps(state, nullptr, [](int i) { session().stepBrushSize(i % 2 == 0); });
}

// Opens the file at `path` through the program's open path until the canvas has painted it,
// against `decode()` (the decoding of its pixels alone); the project is closed again after each
// (untimed). Sets "decode_ms" and "x_decode" beside the usual counters.
void openToFirstPaint(benchmark::State& state, const QString& path, const std::function<void()>& decode)
{
    EditorWindowSession& s = session();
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
    qint64 decodes = 0;
    for (auto _ : state) {
        QElapsedTimer decodeClock;
        decodeClock.start();
        decode();
        decodeSeconds.push_back(double(decodeClock.nsecsElapsed()) / 1e9);

        watch.painted = false;
        const qint64 decodesBefore = s.fullDecodeCount();
        QElapsedTimer clock;
        clock.start();
        const size_t before = s.store().openProjects().size();
        s.windows().openFiles({path});
        // The canvas paints the new project on a later turn of the event loop.
        while (!(watch.painted && s.store().openProjects().size() > before) && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        decodes += s.fullDecodeCount() - decodesBefore;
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
    const double decoded = BenchReference::median(decodeSeconds);
    report(state, open);
    state.counters["decode_ms"] = decoded * 1000;
    state.counters["x_decode"] = open / decoded;
    state.counters["full_decodes"] = openSeconds.empty() ? 0.0 : double(decodes) / double(openSeconds.size());
}

// A PNG's pixels decoded as opening decodes them, with no cache in the way.
void decodeAlone(const QByteArray& bytes)
{
    benchmark::DoNotOptimize(PngCodec::decode(PngData(bytes)));
}

// Opening a photo PNG until the canvas has painted it, against decoding the same file alone.
void openPhotoToFirstPaint(benchmark::State& state)
{
    const QString path = session().writePhotoFile(QStringLiteral("Opened.png"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the photo could not be read");
        return;
    }
    const QByteArray bytes = file.readAll();
    openToFirstPaint(state, path, [&bytes] { decodeAlone(bytes); });
}

// Opening the first project, saved as a package (a copy under a new identity), until the canvas
// has painted it, against decoding the PNGs of all its layers alone.
void openProjectToFirstPaint(benchmark::State& state)
{
    EditorWindowSession& s = session();
    PaintProject project = s.activeProject();
    project.id = QUuid::createUuid();
    const QString path = s.filePath(QStringLiteral("Layers.sablecrest"));
    if (!ProjectFileService::save(project, QUrl::fromLocalFile(path)).ok()) {
        state.SkipWithError("the project could not be saved");
        return;
    }
    std::vector<QByteArray> layers;
    for (const PaintLayer& layer : project.layers)
        if (layer.bitmapPNGData)
            layers.push_back(layer.bitmapPNGData->bytes());
    openToFirstPaint(state, path, [&layers] {
        for (const QByteArray& bytes : layers)
            decodeAlone(bytes);
    });
}

using Step = void (*)(benchmark::State&);

// Registers a benchmark of the project: its session is asked for when it runs.
void add(const BenchProject& project, const std::string& name, const std::function<void(benchmark::State&)>& run)
{
    benchmark::RegisterBenchmark((name + project.suffix).c_str(),
                                 [&project, run](benchmark::State& state) {
                                     current = &project;
                                     run(state);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(samples);
}

// In the order they run: every project's warm figures, then the commands measured on the first
// project only, then the opening and the cold figures.
[[maybe_unused]] const bool registered = [] {
    for (const BenchProject& project : projects()) {
        const bool first = &project == &projects().front();
        const std::pair<const char*, Step> warm[] = {
            {"BM_EditorWindow_BrushStroke", brushStroke},
            {"BM_EditorWindow_PaintBucketClick", paintBucketClick},
            {"BM_EditorWindow_Invert", invert},
            {"BM_EditorWindow_LayerOpacity", layerOpacity},
            {"BM_EditorWindow_AddLayer", addLayer},
            {"BM_EditorWindow_Undo", undo},
            {"BM_EditorWindow_Redo", redo},
            {"BM_EditorWindow_HistoryRow20Back", historyRow20Back},
            {"BM_EditorWindow_HistoryRow20Forward", historyRow20Forward},
            {"BM_EditorWindow_TabSwitch", tabSwitch},
        };
        for (const auto& [name, step] : warm)
            add(project, name, step);
        if (first) {
            const std::pair<const char*, QAction* AppCommands::*> menu[] = {
                {"FlipHorizontal", &AppCommands::flipHorizontal}, {"DuplicateLayer", &AppCommands::duplicateLayer},
                {"MergeLayerDown", &AppCommands::mergeLayerDown}, {"DeleteLayer", &AppCommands::deleteLayer},
                {"SelectAll", &AppCommands::selectAll},
            };
            for (const auto& [name, action] : menu)
                add(project, std::string("BM_EditorWindow_MenuCommand/") + name,
                    // An init-capture: C++20 lets a lambda capture a structured binding, clang 14 does not.
                    [action = action](benchmark::State& state) { menuCommand(state, action, true); });
            add(project, "BM_EditorWindow_MenuCommand/Copy",
                [](benchmark::State& state) { menuCommand(state, &AppCommands::copy, false); });
            // Zoomed to fit again afterwards (untimed), as every other benchmark sees the canvas.
            add(project, "BM_EditorWindow_MenuCommand/ZoomIn", [](benchmark::State& state) {
                menuCommand(state, &AppCommands::zoomIn, false);
                commands().zoomToFit->trigger();
                session().pause(400);
            });
            add(project, "BM_EditorWindow_BrushSizeStep", brushSizeStep);
        }
        if (project.layers > 3)
            add(project, "BM_EditorWindow_OpenProjectToFirstPaint", openProjectToFirstPaint);
        else
            add(project, "BM_EditorWindow_OpenPhotoToFirstPaint", openPhotoToFirstPaint);
        add(project, "BM_EditorWindow_HistoryRow20BackCold", historyRow20BackCold);
        add(project, "BM_EditorWindow_TabSwitchCold", tabSwitchCold);
    }
    return true;
}();

}
