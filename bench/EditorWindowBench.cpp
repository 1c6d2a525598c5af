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
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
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
// The press of a stroke is an action of its own, timed otherwise: the wall-clock time from the
// press event until the window shows the stroke's first dab (the repaint that draws it, read back
// from what the platform shows), cold: PressAfterTabSwitchCold is the first press after a click
// on the other tab (400 ms before, the pointer already there), PressAfterOpenCold the first after
// opening the project from a package (400 ms after its first paint). Beside the usual counters,
// "max_ms", the slowest of the 5.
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

// Opens the file at `path` through the program's open path and handles events until the canvas
// has painted the project it opened (a minute at most): answers the seconds that took, or nothing
// when no project opened.
std::optional<double> openUntilPainted(const QString& path)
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
    QWidget* viewport = s.canvas().viewport();
    viewport->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    const size_t before = s.store().openProjects().size();
    s.windows().openFiles({path});
    // The canvas paints the new project on a later turn of the event loop.
    while (!(watch.painted && s.store().openProjects().size() > before) && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    viewport->removeEventFilter(&watch);
    if (s.store().openProjects().size() <= before)
        return std::nullopt;
    return seconds;
}

// Opens the file at `path` through the program's open path until the canvas has painted it,
// against `decode()` (the decoding of its pixels alone); the project is closed again after each
// (untimed). Sets "decode_ms" and "x_decode" beside the usual counters.
void openToFirstPaint(benchmark::State& state, const QString& path, const std::function<void()>& decode)
{
    EditorWindowSession& s = session();
    std::vector<double> openSeconds, decodeSeconds;
    qint64 decodes = 0;
    for (auto _ : state) {
        QElapsedTimer decodeClock;
        decodeClock.start();
        decode();
        decodeSeconds.push_back(double(decodeClock.nsecsElapsed()) / 1e9);

        const qint64 decodesBefore = s.fullDecodeCount();
        const std::optional<double> seconds = openUntilPainted(path);
        if (!seconds) {
            state.SkipWithError("the file did not open");
            return;
        }
        decodes += s.fullDecodeCount() - decodesBefore;
        state.SetIterationTime(*seconds);
        openSeconds.push_back(*seconds);

        s.pause(400);
        if (const std::optional<QUuid> opened = s.store().activeProjectID())
            s.windows().closeProject(*opened);
        s.clickTab(0);
        s.pause(400);
    }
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

// The active project saved as a package (a copy under a new identity) in the session's folder;
// answers its path, or nothing when it could not be saved.
std::optional<QString> saveCopyOfActiveProject(const PaintProject& project)
{
    PaintProject copy = project;
    copy.id = QUuid::createUuid();
    const QString path = session().filePath(QStringLiteral("Layers.sablecrest"));
    if (!ProjectFileService::save(copy, QUrl::fromLocalFile(path)).ok())
        return std::nullopt;
    return path;
}

// Opening the first project, saved as a package (a copy under a new identity), until the canvas
// has painted it, against decoding the PNGs of all its layers alone.
void openProjectToFirstPaint(benchmark::State& state)
{
    const PaintProject& project = session().activeProject();
    const std::optional<QString> path = saveCopyOfActiveProject(project);
    if (!path) {
        state.SkipWithError("the project could not be saved");
        return;
    }
    std::vector<QByteArray> layers;
    for (const PaintLayer& layer : project.layers)
        if (layer.bitmapPNGData)
            layers.push_back(layer.bitmapPNGData->bytes());
    openToFirstPaint(state, *path, [&layers] {
        for (const QByteArray& bytes : layers)
            decodeAlone(bytes);
    });
}

// What the window shows of the canvas in the 9 × 9 pixels around a point of its viewport, as the
// platform has it to show (what the last repaint drew there).
QImage shownAround(QPoint viewportPoint)
{
    QWidget* viewport = session().canvas().viewport();
    QWidget* window = viewport->window();
    const QPoint at = viewport->mapTo(window, viewportPoint);
    return window->screen()->grabWindow(window->winId(), at.x() - 4, at.y() - 4, 9, 9).toImage().convertToFormat(
        QImage::Format_RGB32);
}

bool showsChange(const QImage& before, const QImage& now)
{
    if (before.size() != now.size())
        return true;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) {
            const QRgb a = before.pixel(x, y), b = now.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48)
                return true;
        }
    return false;
}

// Whether the window shows the canvas itself at this point of its viewport, not a panel over it.
bool canvasShowsAt(QPoint viewportPoint)
{
    QWidget* viewport = session().canvas().viewport();
    QWidget* window = viewport->window();
    return window->childAt(viewport->mapTo(window, viewportPoint)) == viewport;
}

// The press of stroke `index` with the paintbrush (or of the first after it that starts where no
// panel lies over the canvas: a photo larger than the window at the least zoom runs under the
// panels), timed from the press event until the window shows its first dab (the end of the
// repaint that draws it), the pointer having come to the place 400 ms before. Each press paints
// in a colour of its own, so that its dab shows over anything earlier strokes left there, with a
// brush 4 screen pixels wide on any photo (a brush of a fixed size in canvas pixels is below one
// screen pixel on an 8000 × 6000 photo). The drag and the release follow, untimed. Answers the
// seconds, or nothing when no dab showed within 20 s.
std::optional<double> pressToFirstDab(int index)
{
    static int presses = 0;
    EditorWindowSession& s = session();
    for (int tried = 0; tried < 100 && !canvasShowsAt(s.strokeStart(index)); ++tried)
        ++index;
    s.store().setPrimaryColor(ColorValue::fromQColor(QColor::fromHsvF(std::fmod(0.618034 * ++presses, 1.0), 1, 1)));
    const double brushSize = s.store().brushSize();
    s.store().setBrushSize(std::ceil(4 / s.canvas().effectiveZoom()));
    const QPoint at = s.strokeStart(index);
    QTest::mouseMove(s.canvas().viewport(), at);
    s.pause(400);
    const QImage before = shownAround(at);
    // Whatever the press leaves for later, the loop wakes at least every 10 ms to look.
    QTimer wake;
    wake.start(10);
    QElapsedTimer clock;
    clock.start();
    BenchApplication::runAsEvent([&s, index] { s.pressStroke(index); });
    std::optional<double> seconds;
    while (!seconds && clock.elapsed() < 20000) {
        if (showsChange(before, shownAround(at)))
            seconds = double(clock.nsecsElapsed()) / 1e9;
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    wake.stop();
    s.dragStroke(index);
    s.releaseStroke();
    s.pause(400);
    s.store().setPrimaryColor(ColorValue::black());
    s.store().setBrushSize(brushSize);
    return seconds;
}

// Runs the press benchmarks' steps: before(i), untimed, then the press of stroke `firstIndex +
// i` timed by pressToFirstDab, then after(i), untimed; either answers what went wrong, ending the
// benchmark, or null. Reports the usual counters of the median press, "max_ms", and
// "full_decodes" per press.
void runPresses(benchmark::State& state, int firstIndex, const std::function<const char*(int)>& before,
                const std::function<const char*(int)>& after)
{
    EditorWindowSession& s = session();
    std::vector<double> seconds;
    qint64 decodes = 0;
    int i = 0;
    for (auto _ : state) {
        if (const char* failed = before(i)) {
            state.SkipWithError(failed);
            return;
        }
        const qint64 decodesBefore = s.fullDecodeCount();
        const std::optional<double> pressed = pressToFirstDab(firstIndex + i);
        if (!pressed) {
            state.SkipWithError("the press painted no dab");
            return;
        }
        decodes += s.fullDecodeCount() - decodesBefore;
        state.SetIterationTime(*pressed);
        seconds.push_back(*pressed);
        if (const char* failed = after(i)) {
            state.SkipWithError(failed);
            return;
        }
        ++i;
    }
    report(state, BenchReference::median(seconds));
    state.counters["max_ms"] = seconds.empty() ? 0.0 : *std::max_element(seconds.begin(), seconds.end()) * 1000;
    state.counters["full_decodes"] = seconds.empty() ? 0.0 : double(decodes) / double(seconds.size());
}

// The first press of the paintbrush after a click on the other project's tab, the tabs taken in
// turn: each press goes to a project that was edited and then not shown since.
void pressAfterTabSwitchCold(benchmark::State& state)
{
    EditorWindowSession& s = session();
    s.chooseTool(PaintTool::paintbrush);
    runPresses(state, 300, [&s](int i) -> const char* {
        s.clickTab(i % 2 ? 0 : 1);
        return nullptr;
    }, [](int) -> const char* { return nullptr; });
    s.clickTab(0);
    s.pause(400);
}

// The first press of the paintbrush after opening the project (saved as a package, a copy under
// a new identity) until its first paint. Each time, the stroke is undone and the project closed
// again afterwards (untimed).
void pressAfterOpenCold(benchmark::State& state)
{
    EditorWindowSession& s = session();
    const std::optional<QString> path = saveCopyOfActiveProject(s.activeProject());
    if (!path) {
        state.SkipWithError("the project could not be saved");
        return;
    }
    const size_t open = s.store().openProjects().size();
    runPresses(state, 310, [&s, &path](int) -> const char* {
        if (!openUntilPainted(*path))
            return "the project did not open";
        s.chooseTool(PaintTool::paintbrush);
        return nullptr;
    }, [&s, open](int) -> const char* {
        commands().undo->trigger();
        s.pause(100);
        if (const std::optional<QUuid> opened = s.store().activeProjectID())
            s.windows().closeProject(*opened);
        if (s.store().openProjects().size() != open)
            return "the project did not close";
        s.clickTab(0);
        s.pause(400);
        return nullptr;
    });
}

// A whole-layer move, as the first drag on a photo just opened from a file meets it: the photo
// arrives with Move Selected Pixels chosen and nothing selected, so a drag on the canvas moves the
// whole layer. Each of the 5 drags presses at the canvas's centre (the pointer there 400 ms
// before), moves 30 times by 1/30 of a twentieth of the canvas's width, 10 ms apart, and lets go;
// every other drag goes back. Timed as respond times an input: the press (and its repaint, within
// 400 ms), each move (within its 10 ms), the release (within 400 ms). The first drag is the first
// after opening. The benchmark's figure is `part`; beside the usual counters, every part's median
// and slowest: "press_ms", "press_max_ms", "step_ms" (the median move), "drag_busy_ms" (the
// 30 moves' busy time, of their 300 ms), "drop_ms", "drop_max_ms". The moves are undone and the
// photo closed afterwards (untimed).
enum class MovePart { press, step, drop };

void moveWholeLayer(benchmark::State& state, MovePart part)
{
    EditorWindowSession& s = session();
    const QString path = s.writePhotoFile(QStringLiteral("Moved.png"));
    const size_t open = s.store().openProjects().size();
    if (!openUntilPainted(path)) {
        state.SkipWithError("the photo did not open");
        return;
    }
    s.pause(400);
    if (s.store().selectedTool() != PaintTool::moveSelectedPixels) {
        state.SkipWithError("the photo did not arrive with Move Selected Pixels");
        return;
    }
    QWidget* viewport = s.canvas().viewport();
    const double z = s.canvas().effectiveZoom();
    const QPointF origin = s.canvas().canvasOriginInViewport();
    const QPointF centre = origin + QPointF(current->width, current->height) * (z / 2);
    const double span = current->width * z / 20;
    std::vector<double> presses, steps, drags, drops;
    int i = 0;
    for (auto _ : state) {
        const double direction = i % 2 == 0 ? 1 : -1;
        const QPoint from = centre.toPoint();
        QTest::mouseMove(viewport, from);
        s.pause(400);
        const double pressed = s.respond([&] { QTest::mousePress(viewport, Qt::LeftButton, {}, from); });
        double dragged = 0;
        QPoint at = from;
        for (int k = 1; k <= 30; ++k) {
            at = (centre + QPointF(direction * span * k / 30, 0)).toPoint();
            const double moved = s.respond([&] { QTest::mouseMove(viewport, at); }, 10);
            steps.push_back(moved);
            dragged += moved;
        }
        const double dropped = s.respond([&] { QTest::mouseRelease(viewport, Qt::LeftButton, {}, at); });
        presses.push_back(pressed);
        drags.push_back(dragged);
        drops.push_back(dropped);
        state.SetIterationTime(part == MovePart::press ? pressed : part == MovePart::drop ? dropped : dragged / 30);
        ++i;
    }
    const auto maxOf = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    const double figure = part == MovePart::press ? BenchReference::median(presses)
        : part == MovePart::drop                  ? BenchReference::median(drops)
                                                  : BenchReference::median(steps);
    report(state, figure);
    state.counters["press_ms"] = BenchReference::median(presses) * 1000;
    state.counters["press_max_ms"] = maxOf(presses) * 1000;
    state.counters["step_ms"] = BenchReference::median(steps) * 1000;
    state.counters["drag_busy_ms"] = BenchReference::median(drags) * 1000;
    state.counters["drop_ms"] = BenchReference::median(drops) * 1000;
    state.counters["drop_max_ms"] = maxOf(drops) * 1000;
    for (int k = 0; k < i; ++k) {
        commands().undo->trigger();
        s.pause(100);
    }
    if (const std::optional<QUuid> opened = s.store().activeProjectID())
        s.windows().closeProject(*opened);
    if (s.store().openProjects().size() != open)
        state.SkipWithError("the photo did not close");
    s.clickTab(0);
    s.pause(400);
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
        add(project, "BM_EditorWindow_PressAfterTabSwitchCold", pressAfterTabSwitchCold);
        add(project, "BM_EditorWindow_PressAfterOpenCold", pressAfterOpenCold);
        if (project.layers <= 3) {
            add(project, "BM_EditorWindow_MoveLayerPress",
                [](benchmark::State& state) { moveWholeLayer(state, MovePart::press); });
            add(project, "BM_EditorWindow_MoveLayerStep",
                [](benchmark::State& state) { moveWholeLayer(state, MovePart::step); });
            add(project, "BM_EditorWindow_MoveLayerDrop",
                [](benchmark::State& state) { moveWholeLayer(state, MovePart::drop); });
        }
    }
    return true;
}();

}
