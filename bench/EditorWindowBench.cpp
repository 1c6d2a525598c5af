#include "AllocationTracker.h"
#include "BenchApplication.h"
#include "BenchReference.h"
#include "EditorWindowSession.h"
#include "app/AppCommands.h"
#include "app/WindowCoordinator.h"
#include "models/codecs/JsonCodec.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "raster/LayerRasterService.h"
#include "raster/RegionFlood.h"
#include "services/io/ProjectFileService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/CanvasView.h"
#include "views/canvas/InlineCanvasTextEditor.h"

#include <QAction>
#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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
// Every step is checked, untimed, once its 400 ms are over, to have changed what its name says
// (a fill changed most of the layer's pixels, a tab came forward, a layer was added, …); a step
// that did not ends its benchmark with an error instead of a figure. The paint bucket, the
// commands of the whole layer (Invert, Flip Horizontal, Rotate / Zoom, the effects Color Lift and
// Soft Light) and a text's commit work on the photo's own pixels of the selected layer, each
// undone again, untimed, before the next, and add "changed_pct", the share of the layer's pixels
// the step changed. The bucket's clicks are a fill of most of the layer
// (PaintBucketClick, at the least match from 50 % up that fills nine tenths of it), a small one
// (PaintBucketSmallFill, at the largest match that fills at most 1 %) and a click in a flat colour
// it cannot change (PaintBucketNoChange, after a fill of the whole layer with the same colour);
// they add "match_pct" and "steps_added", the history steps a click added.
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

double maxOf(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// --- What a step changed, looked at untimed ------------------------------------------------

int layerCount() { return int(session().activeProject().layers.size()); }

const PaintLayer* selectedLayer()
{
    const PaintProject& project = session().activeProject();
    return project.layer(project.selectedLayerID);
}

// The selected layer's pixels as the canvas draws them (the pixel cache holds them for the canvas
// already, so looking decodes nothing).
QImage selectedLayerPixels()
{
    EditorWindowSession& s = session();
    const PaintProject& project = s.activeProject();
    const PaintLayer* layer = project.layer(project.selectedLayerID);
    if (!layer)
        return {};
    return LayerRasterService::renderLayer(s.store().pixels(), *layer, project.canvasWidth, project.canvasHeight);
}

// The share of a layer's pixels that differ between two images of it (all of them when the
// sizes differ).
double changedShare(const QImage& before, const QImage& after)
{
    if (before.isNull() || before.size() != after.size())
        return 1;
    const QImage a = before.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = a.width();
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* to = reinterpret_cast<const quint32*>(b.constScanLine(y));
        if (std::memcmp(from, to, size_t(width) * 4) == 0)
            continue;
        for (int x = 0; x < width; ++x)
            changed += from[x] != to[x];
    }
    return double(changed) / (double(width) * double(a.height()));
}

// The selected layer's pixels before each step, in memory of their own (holding the pixel
// cache's image would make the step copy what it otherwise might not), and the share of them
// each step changed: "changed_pct", the median over the steps.
class LayerChanges {
public:
    void takeBefore() { before_ = selectedLayerPixels().copy(); }
    // The share the step just taken changed.
    double measure()
    {
        shares_.push_back(changedShare(before_, selectedLayerPixels()));
        before_ = QImage();
        return shares_.back();
    }
    void report(benchmark::State& state) const
    {
        state.counters["changed_pct"] = BenchReference::median(shares_) * 100;
    }

private:
    QImage before_;
    std::vector<double> shares_;
};

// Undoes (from the menu) the steps after history entry `entry`.
void undoBackTo(int entry)
{
    for (int k = 0; k < 20 && selectedEntry() > entry; ++k) {
        commands().undo->trigger();
        session().pause(100);
    }
}

// Looks, untimed, at what step i did once its 400 ms are over: answers what it failed to change
// (ending the benchmark), or null. A figure of a step that changed nothing, or something else than
// its name says, would time another action than the one named.
using Check = std::function<const char*(int)>;

// Runs `samples` steps: before(i) untimed (its own events handled), then step(i) timed, then
// check(i) untimed. Answers each step's seconds.
std::vector<double> runSteps(benchmark::State& state, const std::function<void(int)>& before,
                             const std::function<void(int)>& step, const Check& check)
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
        if (const char* wrong = check(i)) {
            state.SkipWithError(wrong);
            break;
        }
        ++i;
    }
    report(state, BenchReference::median(seconds));
    state.counters["full_decodes"] = seconds.empty() ? 0.0 : double(decodes) / double(seconds.size());
    return seconds;
}

// Mouse-up at the end of a wave across the canvas (press and drag untimed): each ends a stroke
// that painted the layer, as a step of the history. Beside it, "drag_ms": the median busy time of
// the press and the drag (their moves, and one repaint at the drag's end), and "changed_pct".
void brushStroke(benchmark::State& state)
{
    session().chooseTool(PaintTool::paintbrush);
    std::vector<double> drags;
    LayerChanges changes;
    int entry = 0;
    runSteps(state, [&](int i) {
        changes.takeBefore();
        entry = selectedEntry();
        const double before = BenchApplication::busySeconds();
        BenchApplication::runAsEvent([i] { session().pressAndDragStroke(100 + i); });
        drags.push_back(BenchApplication::busySeconds() - before);
    }, [](int) { session().releaseStroke(); }, [&](int) -> const char* {
        if (selectedEntry() != entry + 1)
            return "the stroke made no step of the history";
        return changes.measure() > 0 ? nullptr : "the stroke changed no pixel of the layer";
    });
    state.counters["drag_ms"] = BenchReference::median(drags) * 1000;
    changes.report(state);
}

// Where a paint bucket click goes: the canvas point handed to the click (one a viewport pixel
// maps to, so the click lands there), and the layer pixel it lands on.
struct BucketSeed {
    QPointF click;
    QPoint pixel;
};

// Whether the 17 × 17 pixels around (x, y) are the photo's own: opaque, with channels adding up
// to 270 or more (a photo pixel's add up to 276 at the least; a stroke's black brings them below).
bool showsPhotoAround(const QImage& layer, int x, int y)
{
    if (x < 8 || y < 8 || x + 8 >= layer.width() || y + 8 >= layer.height())
        return false;
    for (int v = y - 8; v <= y + 8; ++v) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(v));
        for (int u = x - 8; u <= x + 8; ++u)
            if (qAlpha(row[u]) != 255 || qRed(row[u]) + qGreen(row[u]) + qBlue(row[u]) < 270)
                return false;
    }
    return true;
}

// One place for each step's click, spread over the canvas, each on the photo's own pixels of the
// selected layer (no stroke there): from a point of the spread, the first one rightwards and down,
// in steps of 8 pixels. Nothing when a point has no such place near it.
std::optional<std::vector<BucketSeed>> bucketSeeds()
{
    EditorWindowSession& s = session();
    const QImage layer = selectedLayerPixels().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double zoom = s.canvas().effectiveZoom();
    const QPointF origin = s.canvas().canvasOriginInViewport();
    const double w = current->width / 4000.0, h = current->height / 3000.0;
    std::vector<BucketSeed> seeds;
    for (int i = 0; i < samples; ++i) {
        const QPointF from(w * (500 + 700 * i), h * (400 + 450 * i));
        std::optional<BucketSeed> found;
        for (int dy = 0; dy < 512 && !found; dy += 8)
            for (int dx = 0; dx < 512 && !found; dx += 8) {
                const QPoint at = (origin + (from + QPointF(dx, dy)) * zoom).toPoint();
                const QPointF click = (QPointF(at) - origin) / zoom;
                const QPoint pixel(int(std::floor(click.x())), int(std::floor(click.y())));
                if (showsPhotoAround(layer, pixel.x(), pixel.y()))
                    found = BucketSeed{click, pixel};
            }
        if (!found)
            return std::nullopt;
        seeds.push_back(*found);
    }
    return seeds;
}

// The share of the layer that the program's own flood from `seed` covers at this match.
double floodShare(const QImage& layer, QPoint seed, double match)
{
    const RasterKernels::PixelRegion region = RasterKernels::similarRegion(layer, seed, match);
    const QRect bounds = region.bounds();
    qint64 count = 0;
    for (int y = bounds.top(); !bounds.isEmpty() && y <= bounds.bottom(); ++y)
        RasterKernels::forEachRun(region, y, [&count](int x0, int x1) { count += x1 - x0 + 1; });
    return double(count) / (double(layer.width()) * double(layer.height()));
}

// The first of the whole matches (as the options bar's slider sets them) at which the flood from
// every seed covers a share of the layer that `fits`.
std::optional<double> matchWhere(const std::vector<BucketSeed>& seeds, const std::vector<int>& matches,
                                 const std::function<bool(double)>& fits)
{
    const QImage layer = selectedLayerPixels().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const int match : matches) {
        const bool all = std::all_of(seeds.begin(), seeds.end(), [&](const BucketSeed& seed) {
            return fits(floodShare(layer, seed.pixel, match));
        });
        if (all)
            return match;
    }
    return std::nullopt;
}

// The message a check ends a benchmark with, with the share of the layer the step changed.
const char* withShare(const char* what, double share)
{
    static std::string message;
    message = std::string(what) + " (it changed " + std::to_string(share * 100) + " % of the layer)";
    return message.c_str();
}

// The paint bucket chosen, at this match. The match is set while another tool is chosen: with
// the bucket chosen, a change of it does the last fill again at the new match.
void chooseBucketAt(double match)
{
    EditorWindowSession& s = session();
    s.chooseTool(PaintTool::paintbrush);
    s.store().setPaintBucketMatchPercentage(match);
    s.chooseTool(PaintTool::paintBucket);
}

enum class BucketClick {
    mostOfLayer, // at the least match from 50 % up that covers nine tenths of the layer
    smallFill,   // at the largest match that covers at most 1 % of the layer
    noChange,    // after a fill of the whole layer with the same colour (untimed), at 50 %
};

// A paint bucket click on the selected layer, in the primary colour, at a new place each time,
// each on the photo's own pixels: the fill is undone again (untimed) before the next click. Each
// click must change what its kind says: most of the layer's pixels (half at the least), some and
// at most 1 % of them, or none. Beside the usual counters: "changed_pct", "match_pct", and
// "steps_added", the history steps a click added (the median).
void paintBucket(benchmark::State& state, BucketClick kind)
{
    EditorWindowSession& s = session();
    const std::optional<std::vector<BucketSeed>> seeds = bucketSeeds();
    if (!seeds) {
        state.SkipWithError("no place on the photo's own pixels to click");
        return;
    }
    // The strokes on the layer part its photo where their black lies farther from the clicked
    // colour than the match reaches: a fill of most of the layer takes a match that reaches it.
    std::optional<double> match = 50;
    if (kind == BucketClick::mostOfLayer)
        match = matchWhere(*seeds, {50, 60, 70, 80, 90, 99}, [](double share) { return share >= 0.9; });
    else if (kind == BucketClick::smallFill)
        match = matchWhere(*seeds, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, [](double share) { return share <= 0.01; });
    if (!match) {
        state.SkipWithError("no match fills as much of the layer as the benchmark's name says");
        return;
    }
    const double least = kind == BucketClick::mostOfLayer ? 0.5 : kind == BucketClick::smallFill ? 1e-9 : 0;
    const double most = kind == BucketClick::mostOfLayer ? 1 : kind == BucketClick::smallFill ? 0.01 : 0;
    const double matchBefore = s.store().paintBucketMatchPercentage();
    const int base = selectedEntry();
    LayerChanges changes;
    std::vector<double> added;
    int entry = 0;
    chooseBucketAt(*match);
    runSteps(state, [&](int i) {
        undoBackTo(base);
        if (kind == BucketClick::noChange) {
            chooseBucketAt(100);
            s.clickCanvas((*seeds)[size_t(i)].click);
            s.pause(400);
            chooseBucketAt(*match);
        }
        changes.takeBefore();
        entry = selectedEntry();
    }, [&](int i) { s.clickCanvas((*seeds)[size_t(i)].click); }, [&](int) -> const char* {
        added.push_back(selectedEntry() - entry);
        const double changed = changes.measure();
        if (changed >= least && changed <= most)
            return nullptr;
        return withShare(kind == BucketClick::mostOfLayer ? "the fill did not change most of the layer"
                             : kind == BucketClick::smallFill ? "the fill changed no pixel or more than 1 % of the layer"
                                                              : "the click in a flat colour changed pixels",
                         changed);
    });
    undoBackTo(base);
    s.chooseTool(PaintTool::paintbrush);
    s.store().setPaintBucketMatchPercentage(matchBefore);
    s.pause(400);
    changes.report(state);
    state.counters["match_pct"] = *match;
    state.counters["steps_added"] = BenchReference::median(added);
}

// A command that changes the whole selected layer (Image ▸ Invert, Layers ▸ Flip Horizontal),
// from the menu, on the photo's own pixels: each is undone again (untimed) before the next. Each
// must change most of the layer's pixels (half at the least: a flip leaves the pixels that the
// mirror brings onto their like, as a stroke's black onto black); beside the usual counters,
// "changed_pct".
void wholeLayerCommand(benchmark::State& state, const std::function<void()>& command)
{
    const int base = selectedEntry();
    LayerChanges changes;
    runSteps(state, [&](int) {
        undoBackTo(base);
        changes.takeBefore();
    }, [&command](int) { command(); }, [&](int) -> const char* {
        const double changed = changes.measure();
        return changed >= 0.5 ? nullptr : withShare("the command did not change most of the layer", changed);
    });
    undoBackTo(base);
    session().pause(400);
    changes.report(state);
}

void wholeLayerCommand(benchmark::State& state, QAction* AppCommands::*action)
{
    wholeLayerCommand(state, [action] { (commands().*action)->trigger(); });
}

// Layers ▸ Rotate / Zoom of the whole layer, 30° at 80 %, its dialog answered as if the user set
// them and pressed OK: what the window waits for once the dialog is gone.
void rotateZoom(benchmark::State& state)
{
    wholeLayerCommand(state, [] { session().rotateZoomSelectedLayer(30, 80); });
}

// A plugin's effect on the whole layer, from its item in the Plugins menu (installed first,
// untimed).
void effect(benchmark::State& state, const QString& title)
{
    QAction* item = session().pluginItem(title);
    if (!item) {
        state.SkipWithError("the plugin could not be installed");
        return;
    }
    session().pause(400);
    wholeLayerCommand(state, [item] { item->trigger(); });
}

// The text tool's Escape, which draws the typed text onto the selected layer: the click that
// places it and the typing come before, untimed, and each text is undone again before the next.
// Beside the usual counters, "changed_pct".
void textCommit(benchmark::State& state)
{
    EditorWindowSession& s = session();
    const int base = selectedEntry();
    const PaintProject& project = s.activeProject();
    s.store().setTextFontSize(project.canvasHeight / 8);
    const QPointF at(project.canvasWidth * 0.1, project.canvasHeight * 0.4);
    LayerChanges changes;
    runSteps(state, [&](int) {
        undoBackTo(base);
        s.chooseTool(PaintTool::text);
        changes.takeBefore();
        s.clickCanvas(at);
        QCoreApplication::processEvents();
        if (InlineCanvasTextEditor* editor = s.canvas().draftOverlays().textEditor)
            QTest::keyClicks(editor, QStringLiteral("Sablecrest"));
    }, [&](int) {
        if (InlineCanvasTextEditor* editor = s.canvas().draftOverlays().textEditor)
            QTest::keyClick(editor, Qt::Key_Escape);
    }, [&](int) -> const char* {
        const double changed = changes.measure();
        return changed > 0.001 ? nullptr : withShare("the text did not change the layer", changed);
    });
    undoBackTo(base);
    s.chooseTool(PaintTool::paintbrush);
    s.pause(400);
    changes.report(state);
}

// The selected layer's opacity through the layers panel's properties button.
void layerOpacity(benchmark::State& state)
{
    const auto asked = [](int i) { return i % 2 ? 0.8 : 0.6; };
    runSteps(state, nullptr, [&asked](int i) { session().changeSelectedLayerOpacity(asked(i)); },
             [&asked](int i) -> const char* {
                 const PaintLayer* layer = selectedLayer();
                 return layer && std::abs(layer->opacity - asked(i)) < 1e-9 ? nullptr : "the layer's opacity did not change";
             });
}

// Layers ▸ Add Layer from the menu; each new layer is undone again before the next (untimed).
void addLayer(benchmark::State& state)
{
    int layers = 0;
    runSteps(state, [&layers](int i) {
        if (i > 0)
            commands().undo->trigger();
        layers = layerCount();
    }, [](int) { commands().addLayer->trigger(); },
             [&layers](int) { return layerCount() == layers + 1 ? nullptr : "no layer was added"; });
    commands().undo->trigger();
    session().pause(400);
}

// A check that the history's selected entry is `entry(i)` after step i.
Check atEntry(const std::function<int(int)>& entry)
{
    return [entry](int i) { return selectedEntry() == entry(i) ? nullptr : "the history did not go to the step asked for"; };
}

// Edit ▸ Undo from the menu, redone before the next (untimed).
void undo(benchmark::State& state)
{
    int entry = 0;
    runSteps(state, [&entry](int i) {
        if (i > 0)
            commands().redo->trigger();
        entry = selectedEntry();
    }, [](int) { commands().undo->trigger(); }, atEntry([&entry](int) { return entry - 1; }));
    commands().redo->trigger();
    session().pause(400);
}

// Edit ▸ Redo from the menu, after an untimed undo.
void redo(benchmark::State& state)
{
    int entry = 0;
    runSteps(state, [&entry](int) {
        commands().undo->trigger();
        entry = selectedEntry();
    }, [](int) { commands().redo->trigger(); }, atEntry([&entry](int) { return entry + 1; }));
}

// A click on the history row 20 steps back, then (untimed) on the last step again.
void historyRow20Back(benchmark::State& state)
{
    const int last = selectedEntry();
    runSteps(state, [last](int i) { if (i > 0) session().clickHistoryRow(last); },
             [last](int) { session().clickHistoryRow(last - 20); }, atEntry([last](int) { return last - 20; }));
    session().clickHistoryRow(last);
    session().pause(400);
}

// A click on the history row 20 steps forward, after an untimed click 20 steps back.
void historyRow20Forward(benchmark::State& state)
{
    const int last = selectedEntry();
    runSteps(state, [last](int) { session().clickHistoryRow(last - 20); },
             [last](int) { session().clickHistoryRow(last); }, atEntry([last](int) { return last; }));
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

// Step i's click on the tabs, to the second project and back in turn, and its check.
void clickTabInTurn(int i) { session().clickTab(i % 2 ? 0 : 1); }

const char* showsTabInTurn(int i)
{
    EditorWindowSession& s = session();
    return s.store().activeProjectID() == s.projectIDs()[i % 2 ? 0 : 1] ? nullptr : "the tab's project did not come forward";
}

// A click on the other project's tab, back and forth.
void tabSwitch(benchmark::State& state)
{
    reportBothWays(state, runSteps(state, nullptr, clickTabInTurn, showsTabInTurn));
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
             [last](int i) { session().clickHistoryRow(last - 21 - i); },
             atEntry([last](int i) { return last - 21 - i; }));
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
    reportBothWays(state, runSteps(state, [](int i) { session().stroke(201 + i); }, clickTabInTurn, showsTabInTurn));
    s.clickTab(0);
    s.pause(400);
    if (const std::optional<EditorWindowSession::TimedStep>& first = s.firstSwitch()) {
        state.counters["after_setup_ms"] = first->seconds * 1000;
        state.counters["after_setup_x_memcpy"] = first->seconds / BenchReference::layerMemcpySeconds();
        state.counters["after_setup_full_decodes"] = double(first->fullDecodes);
    }
}

// What a menu command below is to change.
enum class Expect { layerAdded, layerRemoved, canvasSelected, copied, zoomedIn };

// Other menu commands of ordinary editing, each undone again before the next (untimed) where it
// is a step of the history: what the user waits for beyond the targets above.
void menuCommand(benchmark::State& state, QAction* AppCommands::*action, bool undone, Expect expect)
{
    EditorWindowSession& s = session();
    int layers = 0;
    double zoom = 0;
    bool selected = false;
    runSteps(state, [&](int i) {
        if (undone && i > 0)
            commands().undo->trigger();
        layers = layerCount();
        zoom = s.canvas().effectiveZoom();
        selected = s.activeProject().isCanvasSelected;
        if (expect == Expect::copied)
            QGuiApplication::clipboard()->clear();
    }, [action](int) { (commands().*action)->trigger(); }, [&](int) -> const char* {
        switch (expect) {
        case Expect::layerAdded:
            return layerCount() == layers + 1 ? nullptr : "no layer was added";
        case Expect::layerRemoved:
            return layerCount() == layers - 1 ? nullptr : "no layer was removed";
        case Expect::canvasSelected:
            return !selected && s.activeProject().isCanvasSelected ? nullptr : "the canvas was not selected by the step";
        case Expect::copied: {
            const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
            return copied && !copied->formats().isEmpty() ? nullptr : "nothing was copied";
        }
        case Expect::zoomedIn:
            return s.canvas().effectiveZoom() > zoom * 1.1 ? nullptr : "the view did not zoom in";
        }
        return nullptr;
    });
    if (undone) {
        commands().undo->trigger();
        s.pause(400);
    }
}

bool pixelsFloat() { return session().activeProject().floatingSelection.has_value(); }

// The whole canvas of the selected layer copied (Select All, then Edit ▸ Copy), untimed. Answers
// the history entry before and after.
std::pair<int, int> copyWholeCanvas()
{
    EditorWindowSession& s = session();
    const int base = selectedEntry();
    commands().selectAll->trigger();
    s.pause(400);
    commands().copy->trigger();
    s.pause(400);
    return {base, selectedEntry()};
}

// Back to history entry `entry` with the empty top layer selected, as a user pastes a photo's copy
// onto a layer of its own (the history does not keep which layer was clicked).
void backToTopLayer(int entry)
{
    undoBackTo(entry);
    session().clickLayerRow(0);
}

// Back to where copyWholeCanvas began, with the copy below the top layer selected again.
void undoWholeCanvasCopy(int base)
{
    undoBackTo(base);
    session().clickLayerRow(1);
    session().pause(400);
}

// Edit ▸ Paste of a copy of the whole canvas onto the empty top layer, each paste undone (untimed)
// before the next.
void pasteWholeCanvas(benchmark::State& state)
{
    const auto [base, copied] = copyWholeCanvas();
    runSteps(state, [copied = copied](int) { backToTopLayer(copied); }, [](int) { commands().paste->trigger(); },
             [](int) { return pixelsFloat() ? nullptr : "nothing was pasted"; });
    undoWholeCanvasCopy(base);
}

// The drop (Escape) of a whole canvas's copy pasted (untimed) onto the empty top layer: it joins
// the layer, every pixel of which it changes.
void dropPastedWholeCanvas(benchmark::State& state)
{
    const auto [base, copied] = copyWholeCanvas();
    LayerChanges changes;
    runSteps(state, [&changes, copied = copied](int) {
        backToTopLayer(copied);
        changes.takeBefore();
        commands().paste->trigger();
    }, [](int) { commands().dropSelection->trigger(); }, [&changes](int) -> const char* {
        if (pixelsFloat())
            return "the pasted pixels were not dropped";
        const double changed = changes.measure();
        return changed >= 0.5 ? nullptr : withShare("the drop did not change most of the layer", changed);
    });
    undoWholeCanvasCopy(base);
    changes.report(state);
}

// Edit ▸ Cut of the whole canvas selected (untimed, before the first): the selected layer's pixels
// go to the clipboard and are cleared. Each cut is undone (untimed) before the next.
void cutWholeCanvas(benchmark::State& state)
{
    const int base = selectedEntry();
    commands().selectAll->trigger();
    session().pause(400);
    const int selected = selectedEntry();
    LayerChanges changes;
    runSteps(state, [&changes, selected](int) {
        undoBackTo(selected);
        changes.takeBefore();
        QGuiApplication::clipboard()->clear();
    }, [](int) { commands().cut->trigger(); }, [&changes](int) -> const char* {
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        if (!copied || copied->formats().isEmpty())
            return "nothing was copied";
        const double changed = changes.measure();
        return changed >= 0.5 ? nullptr : withShare("the cut did not clear most of the layer", changed);
    });
    undoBackTo(base);
    session().pause(400);
    changes.report(state);
}

// One step of the options bar's brush-size slider, up and down.
void brushSizeStep(benchmark::State& state)
{
    session().chooseTool(PaintTool::paintbrush);
    double size = 0;
    runSteps(state, [&size](int) { size = session().store().brushSize(); },
             [](int i) { session().stepBrushSize(i % 2 == 0); },
             [&size](int) { return session().store().brushSize() != size ? nullptr : "the brush size did not change"; });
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

// The project saved as a package (a copy under a new identity) of this name in the session's
// folder; answers its path, or nothing when it could not be saved.
std::optional<QString> saveCopyOfProject(const PaintProject& project, const QString& name)
{
    PaintProject copy = project;
    copy.id = QUuid::createUuid();
    const QString path = session().filePath(name);
    if (!ProjectFileService::save(copy, QUrl::fromLocalFile(path)).ok())
        return std::nullopt;
    return path;
}

// Opening the first project, saved as a package (a copy under a new identity), until the canvas
// has painted it, against decoding the PNGs of all its layers alone.
void openProjectToFirstPaint(benchmark::State& state)
{
    const PaintProject& project = session().activeProject();
    const std::optional<QString> path = saveCopyOfProject(project, QStringLiteral("Layers.sablecrest"));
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

// A press of the paintbrush made ready: the stroke whose press it is, where the press goes in the
// viewport, and the brush size to go back to.
struct ReadyPress {
    int index;
    QPoint at;
    double brushSize;
};

// Makes ready the press of stroke `index` (or of the first after it that starts where no panel
// lies over the canvas: a photo larger than the window at the least zoom runs under the panels):
// it paints in a colour of its own, so that its dab shows over anything earlier strokes left
// there, with a brush 4 screen pixels wide on any photo (a brush of a fixed size in canvas pixels
// is below one screen pixel on an 8000 × 6000 photo), and the pointer comes to its place.
ReadyPress readyPress(int index)
{
    static int presses = 0;
    EditorWindowSession& s = session();
    for (int tried = 0; tried < 100 && !canvasShowsAt(s.strokeStart(index)); ++tried)
        ++index;
    s.store().setPrimaryColor(ColorValue::fromQColor(QColor::fromHsvF(std::fmod(0.618034 * ++presses, 1.0), 1, 1)));
    const ReadyPress ready{index, s.strokeStart(index), s.store().brushSize()};
    s.store().setBrushSize(std::ceil(4 / s.canvas().effectiveZoom()));
    QTest::mouseMove(s.canvas().viewport(), ready.at);
    return ready;
}

// The press made ready, timed from the press event until the window shows its first dab (the end
// of the repaint that draws it). `meanwhile` runs each time the wait wakes, at least every 10 ms.
// Answers the seconds, or nothing when no dab showed within 20 s.
std::optional<double> timePress(const ReadyPress& ready, const std::function<void()>& meanwhile = {})
{
    EditorWindowSession& s = session();
    const QImage before = shownAround(ready.at);
    // Whatever the press leaves for later, the loop wakes at least every 10 ms to look.
    QTimer wake;
    wake.start(10);
    QElapsedTimer clock;
    clock.start();
    BenchApplication::runAsEvent([&s, &ready] { s.pressStroke(ready.index); });
    std::optional<double> seconds;
    while (!seconds && clock.elapsed() < 20000) {
        if (showsChange(before, shownAround(ready.at)))
            seconds = double(clock.nsecsElapsed()) / 1e9;
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (meanwhile)
            meanwhile();
    }
    wake.stop();
    return seconds;
}

// After the press's stroke: the colour and the brush size as they were.
void endPress(const ReadyPress& ready)
{
    EditorWindowSession& s = session();
    s.store().setPrimaryColor(ColorValue::black());
    s.store().setBrushSize(ready.brushSize);
}

// The press of stroke `index` made ready (readyPress), the pointer having come to the place
// 400 ms before, timed as timePress times it. The drag and the release follow, untimed. Answers
// the seconds, or nothing when no dab showed within 20 s.
std::optional<double> pressToFirstDab(int index)
{
    EditorWindowSession& s = session();
    const ReadyPress ready = readyPress(index);
    s.pause(400);
    const std::optional<double> seconds = timePress(ready);
    s.dragStroke(ready.index);
    s.releaseStroke();
    s.pause(400);
    endPress(ready);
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
    state.counters["max_ms"] = maxOf(seconds) * 1000;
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
    const std::optional<QString> path = saveCopyOfProject(s.activeProject(), QStringLiteral("Layers.sablecrest"));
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
        const int entry = selectedEntry();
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
        if (selectedEntry() != entry + 1) {
            state.SkipWithError("the drag made no step of the history");
            break;
        }
        ++i;
    }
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

// The selected layer's PNG value (empty for an empty layer).
PngData selectedLayerPng()
{
    const PaintLayer* layer = selectedLayer();
    return layer && layer->bitmapPNGData ? *layer->bitmapPNGData : PngData();
}

constexpr int burstInverts = 12;

// Twelve Image ▸ Invert in quick succession on a photo just opened from a file, then at once a
// short stroke of the paintbrush, as a user who taps Ctrl+Shift+I (or holds it: it repeats 25
// times a second) and paints right after. Each time the photo is opened anew (its pasted pixels
// dropped and nothing selected, as Escape twice does; the paintbrush chosen and the press made
// ready as pressToFirstDab makes it, then the window settled and the opened layer's bytes made),
// and closed afterwards ("Don't Save"), untimed. Each invert is triggered and what it posted
// handled before the next, without a pause: as key presses that come faster than the window
// answers them. The stroke's press follows the last invert's at once and is timed as
// pressToFirstDab times it (the benchmark's figure, "ms"); 10 moves follow, untimed, and the
// release, which stores the stroke, timed as respond times an input. Beside the usual counters:
// "stroke_max_ms"; "release_ms" and "release_max_ms"; "invert_step_ms" and "invert_step_max_ms"
// (the median and the slowest invert, its handling included, over every burst); "pending_max",
// the most values whose bytes were still to be made at once, as the cache counts them (looked at after each
// invert and each time the stroke's wait wakes, every 10 ms at least) and "pending_median", the
// median of each burst's most; "heap_peak_MB", the median of each burst's peak of heap bytes in
// use over those before it (the inverts' images and whatever their compression holds), beside
// "layer_MB", one decoded layer. Checked untimed: each invert and the stroke made a step of the
// history, each invert changed most of the layer's pixels against the one before, and the stroke
// changed some.
void invertBurstThenStroke(benchmark::State& state)
{
    EditorWindowSession& s = session();
    const QString path = s.writePhotoFile(QStringLiteral("Burst.png"));
    const size_t open = s.store().openProjects().size();
    std::vector<double> strokes, releases, inverts, pendingMost, heapPeaks;
    std::vector<PngData::Weak> burst;
    const std::function<int()> valuesBeingMade = [&s] { return s.store().pixels().pendingCount(); };
    const auto fail = [&](const char* why) {
        state.SkipWithError(why);
        s.answerAlertsWith(-1);
    };
    int i = 0;
    for (auto _ : state) {
        if (!openUntilPainted(path)) {
            fail("the photo did not open");
            return;
        }
        commands().dropSelection->trigger();
        s.pause(100);
        commands().dropSelection->trigger();
        s.pause(100);
        if (s.activeProject().floatingSelection || s.activeProject().isCanvasSelected) {
            fail("the opened photo's pasted pixels were not dropped and deselected");
            return;
        }
        s.chooseTool(PaintTool::paintbrush);
        const ReadyPress ready = readyPress(400 + i);
        s.settle();
        std::vector<PngData> values{selectedLayerPng()};
        for (int waited = 0; waited < 100 && !values.front().isMade(); ++waited)
            s.pause(100);

        burst.clear();
        int most = 0;
        AllocationTracker::resetPeak();
        for (int k = 0; k < burstInverts; ++k) {
            const int entry = selectedEntry();
            QElapsedTimer clock;
            clock.start();
            BenchApplication::runAsEvent([] { commands().invert->trigger(); });
            QCoreApplication::processEvents();
            inverts.push_back(double(clock.nsecsElapsed()) / 1e9);
            values.push_back(selectedLayerPng());
            burst.push_back(values.back().weak());
            most = std::max(most, valuesBeingMade());
            if (selectedEntry() != entry + 1 || values.back().sharesBufferWith(values[values.size() - 2])) {
                fail("an invert made no step of the history");
                return;
            }
        }
        const int entry = selectedEntry();
        const std::optional<double> pressed = timePress(ready, [&] { most = std::max(most, valuesBeingMade()); });
        QWidget* viewport = s.canvas().viewport();
        for (int k = 1; k <= 10; ++k)
            QTest::mouseMove(viewport, ready.at + QPoint(3 * k, 0));
        const double released
            = s.respond([&] { QTest::mouseRelease(viewport, Qt::LeftButton, {}, ready.at + QPoint(30, 0)); });
        most = std::max(most, valuesBeingMade());
        heapPeaks.push_back(double(AllocationTracker::peakSinceReset()) / (1024 * 1024));
        endPress(ready);
        if (!pressed) {
            fail("the press painted no dab");
            return;
        }
        if (selectedEntry() != entry + 1) {
            fail("the stroke made no step of the history");
            return;
        }
        state.SetIterationTime(*pressed);
        strokes.push_back(*pressed);
        releases.push_back(released);
        pendingMost.push_back(most);

        // Untimed: each invert against the value before it, and the stroke against the last.
        values.push_back(selectedLayerPng());
        PixelCache& pixels = s.store().pixels();
        std::optional<QImage> earlier = pixels.decode(values.front());
        for (size_t k = 1; k < values.size() && earlier; ++k) {
            std::optional<QImage> later = pixels.decode(values[k]);
            const double changed = later ? changedShare(*earlier, *later) : 0;
            const bool stroke = k + 1 == values.size();
            if (stroke ? changed <= 0 : changed < 0.5) {
                fail(withShare(stroke ? "the stroke changed no pixel of the layer"
                                      : "an invert did not change most of the layer",
                               changed));
                return;
            }
            earlier = std::move(later);
        }
        if (!earlier) {
            fail("a value of the burst could not be decoded");
            return;
        }
        values.clear();

        s.answerAlertsWith(1); // "Don't Save"
        if (const std::optional<QUuid> opened = s.store().activeProjectID())
            s.windows().closeProject(*opened);
        s.answerAlertsWith(-1);
        if (s.store().openProjects().size() != open) {
            state.SkipWithError("the photo did not close");
            return;
        }
        s.clickTab(0);
        s.pause(400);
        ++i;
    }
    report(state, BenchReference::median(strokes));
    state.counters["stroke_max_ms"] = maxOf(strokes) * 1000;
    state.counters["release_ms"] = BenchReference::median(releases) * 1000;
    state.counters["release_max_ms"] = maxOf(releases) * 1000;
    state.counters["invert_step_ms"] = BenchReference::median(inverts) * 1000;
    state.counters["invert_step_max_ms"] = maxOf(inverts) * 1000;
    state.counters["pending_max"] = maxOf(pendingMost);
    state.counters["pending_median"] = BenchReference::median(pendingMost);
    state.counters["heap_peak_MB"] = BenchReference::median(heapPeaks);
    state.counters["layer_MB"] = double(current->width) * current->height * 4 / (1024 * 1024);
}

// The first layer of the package at `path` as its file holds it, decoded; nothing when it cannot be
// read.
std::optional<QImage> savedFirstLayer(const QString& path)
{
    Result<QByteArray> json = ProjectFileService::readProjectData(QUrl::fromLocalFile(path));
    if (!json.ok())
        return std::nullopt;
    const Result<PaintProject> project = JsonCodec::decodeProject(std::move(*json));
    if (!project.ok() || project->layers.empty() || !project->layers.front().bitmapPNGData)
        return std::nullopt;
    return PngCodec::decode(*project->layers.front().bitmapPNGData);
}

// The share of the pixels of `after` that are the inverse of those of `before` (each colour
// channel 255 minus the one before, the alpha unchanged), both opaque as a photo is.
double invertedShare(const QImage& before, const QImage& after)
{
    if (before.isNull() || before.size() != after.size())
        return 0;
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    qint64 inverted = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* to = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            inverted += qAlpha(from[x]) == qAlpha(to[x]) && qRed(from[x]) + qRed(to[x]) == 255
                && qGreen(from[x]) + qGreen(to[x]) == 255 && qBlue(from[x]) + qBlue(to[x]) == 255;
    }
    return double(inverted) / (double(a.width()) * double(a.height()));
}

// Image ▸ Invert on a photo opened from a project package, then at once File ▸ Save (into the
// package itself: no panel), as a user who inverts and presses Ctrl+S right after. The package is
// made once, untimed: the photo opened from a PNG file, its pasted pixels dropped and nothing
// selected, saved as a package. Each time it is opened anew through the program's open path (its
// layer as the file holds it), left to settle for 400 ms, then the invert is triggered and what it
// posted handled, and the save follows without a pause: timed from the save command until the
// project is saved (the status line says so; the figure, "ms"), whether the save writes on the
// window's thread or hands the writing on. The project is closed afterwards, untimed. Beside the
// usual counters: "max_ms", the slowest save; "pending_at_save", the values whose bytes were
// still to be made when the save began (the median). Checked untimed after each save: the layer
// the package's file holds is the inverse of the one before the invert in every pixel.
void saveAfterInvert(benchmark::State& state)
{
    EditorWindowSession& s = session();
    const size_t open = s.store().openProjects().size();
    const QString photo = s.writePhotoFile(QStringLiteral("Saved.png"));
    if (!openUntilPainted(photo)) {
        state.SkipWithError("the photo did not open");
        return;
    }
    commands().dropSelection->trigger();
    s.pause(100);
    commands().dropSelection->trigger();
    s.pause(100);
    const std::optional<QString> package = saveCopyOfProject(s.activeProject(), QStringLiteral("Saved.sablecrest"));
    s.answerAlertsWith(1); // "Don't Save": the photo's project is not the package's
    if (const std::optional<QUuid> opened = s.store().activeProjectID())
        s.windows().closeProject(*opened);
    s.answerAlertsWith(-1);
    if (!package || s.store().openProjects().size() != open) {
        state.SkipWithError("the photo could not be saved as a package");
        return;
    }
    const QString savedStatus = QStringLiteral("Saved ") + QFileInfo(*package).fileName();
    std::vector<double> saves, pending;
    for (auto _ : state) {
        if (!openUntilPainted(*package)) {
            state.SkipWithError("the package did not open");
            return;
        }
        s.pause(400);
        const QImage before = selectedLayerPixels().copy();
        BenchApplication::runAsEvent([] { commands().invert->trigger(); });
        QCoreApplication::processEvents();
        pending.push_back(s.store().pixels().pendingCount());
        QElapsedTimer clock;
        clock.start();
        BenchApplication::runAsEvent([] { commands().save->trigger(); });
        while (s.store().statusMessage() != savedStatus && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (s.store().statusMessage() != savedStatus) {
            state.SkipWithError("the project was not saved");
            return;
        }
        state.SetIterationTime(seconds);
        saves.push_back(seconds);

        const std::optional<QImage> saved = savedFirstLayer(*package);
        const double inverted = saved ? invertedShare(before, *saved) : 0;
        if (inverted < 1) {
            static std::string message;
            message = "the package's layer is not the inverse of the layer before the invert (" + std::to_string(inverted * 100)
                + " % of its pixels are)";
            state.SkipWithError(message.c_str());
            return;
        }
        if (const std::optional<QUuid> opened = s.store().activeProjectID())
            s.windows().closeProject(*opened);
        if (s.store().openProjects().size() != open) {
            state.SkipWithError("the package did not close");
            return;
        }
        s.clickTab(0);
        s.pause(400);
    }
    report(state, BenchReference::median(saves));
    state.counters["max_ms"] = maxOf(saves) * 1000;
    state.counters["pending_at_save"] = BenchReference::median(pending);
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
            {"BM_EditorWindow_PaintBucketClick", [](benchmark::State& state) { paintBucket(state, BucketClick::mostOfLayer); }},
            {"BM_EditorWindow_PaintBucketSmallFill", [](benchmark::State& state) { paintBucket(state, BucketClick::smallFill); }},
            {"BM_EditorWindow_PaintBucketNoChange", [](benchmark::State& state) { paintBucket(state, BucketClick::noChange); }},
            {"BM_EditorWindow_Invert", [](benchmark::State& state) { wholeLayerCommand(state, &AppCommands::invert); }},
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
        if (project.layers <= 3) {
            add(project, "BM_EditorWindow_MenuCommand/FlipHorizontal",
                [](benchmark::State& state) { wholeLayerCommand(state, &AppCommands::flipHorizontal); });
            add(project, "BM_EditorWindow_MenuCommand/RotateZoom", rotateZoom);
            add(project, "BM_EditorWindow_Effect/ColorLift",
                [](benchmark::State& state) { effect(state, QStringLiteral("Color Lift")); });
            add(project, "BM_EditorWindow_Effect/SoftLight",
                [](benchmark::State& state) { effect(state, QStringLiteral("Soft Light")); });
            add(project, "BM_EditorWindow_TextCommit", textCommit);
            // The commands of the clipboard and Merge Layer Down, on the whole canvas of each size.
            add(project, "BM_EditorWindow_MenuCommand/MergeLayerDown", [](benchmark::State& state) {
                menuCommand(state, &AppCommands::mergeLayerDown, true, Expect::layerRemoved);
            });
            // Copy copies the selected pixels: the whole canvas is selected first (untimed), and
            // not afterwards.
            add(project, "BM_EditorWindow_MenuCommand/Copy", [](benchmark::State& state) {
                const int base = selectedEntry();
                commands().selectAll->trigger();
                session().pause(400);
                menuCommand(state, &AppCommands::copy, false, Expect::copied);
                undoBackTo(base);
                session().pause(400);
            });
            add(project, "BM_EditorWindow_MenuCommand/Cut", cutWholeCanvas);
            add(project, "BM_EditorWindow_MenuCommand/Paste", pasteWholeCanvas);
            add(project, "BM_EditorWindow_MenuCommand/PasteDrop", dropPastedWholeCanvas);
        }
        if (first) {
            const std::tuple<const char*, QAction* AppCommands::*, Expect> menu[] = {
                {"DuplicateLayer", &AppCommands::duplicateLayer, Expect::layerAdded},
                {"DeleteLayer", &AppCommands::deleteLayer, Expect::layerRemoved},
                {"SelectAll", &AppCommands::selectAll, Expect::canvasSelected},
            };
            for (const auto& [name, action, expect] : menu)
                add(project, std::string("BM_EditorWindow_MenuCommand/") + name,
                    // An init-capture: C++20 lets a lambda capture a structured binding, clang 14 does not.
                    [action = action, expect = expect](benchmark::State& state) { menuCommand(state, action, true, expect); });
            // Zoomed to fit again afterwards (untimed), as every other benchmark sees the canvas.
            add(project, "BM_EditorWindow_MenuCommand/ZoomIn", [](benchmark::State& state) {
                menuCommand(state, &AppCommands::zoomIn, false, Expect::zoomedIn);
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
            add(project, "BM_EditorWindow_InvertBurstThenStroke", invertBurstThenStroke);
            add(project, "BM_EditorWindow_SaveAfterInvert", saveAfterInvert);
        }
    }
    return true;
}();

}
