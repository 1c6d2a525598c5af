#include "BenchApplication.h"
#include "BenchReference.h"
#include "EditorWindowSession.h"
#include "app/AppCommands.h"
#include "app/WindowCoordinator.h"
#include "models/DialogValues.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMainWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The first commands a user gives a photo just opened, in the real editor window (offscreen): the
// state a photo opens in (its whole canvas selected, as Select All also leaves it) beside the
// same photo with nothing selected (Escape), at 4000 × 3000 and 8000 × 6000; Rotate / Zoom also
// with an ellipse across the whole photo selected, the path every masked selection takes.
//
// Each iteration opens the photo anew from its PNG file through the program's open path in a
// window with no other project (the last project's close before it has let go of everything
// kept, as at the program's start), leaves it a second to settle as a user looks at it, then
// gives the command three times, each as one input timed as the other editor-window benchmarks
// time one (the UI thread's busy time from the input until 400 ms later), and closes the project
// ("Don't Save"), untimed. The figure ("ms") is the first command's median; beside it
// "first_max_ms", "later_ms" and "later_max_ms" (the second and third commands of every
// iteration), each median also against a memcpy of the layer ("x_layer_memcpy",
// "later_x_layer_memcpy", with "layer_memcpy_ms"). Checked untimed after each command: the
// selection is still the state named, and the layer's pixels are the inverse (every channel of
// every pixel) or the mirror of those before it, or, for Rotate / Zoom (30°, 80 %, the dialog's
// answer given to the store as the dialog gives it), turned and shrunk about the centre: its
// corner left transparent (kept as it was, outside the ellipse) and its centre pixel one of the
// 3 × 3 about the centre before.
//
//     build/bench/sablecrest_bench --benchmark_filter='OpenedPhoto'
namespace {

constexpr int iterations = 5;
constexpr int commandsPerOpening = 3;

enum class Command { invert, flipHorizontal, rotateZoom };
enum class Selected { asOpened, nothing, ellipse };

struct Size {
    int width;
    int height;
};

EditorWindowSession& sessionOf(Size size)
{
    EditorWindowSession::Options options;
    options.width = size.width;
    options.height = size.height;
    options.projectCount = 0;
    options.strokesPerProject = 0;
    return EditorWindowSession::shared(options);
}

// The selected layer's pixels as the canvas draws them; null without a project.
QImage layerPixels(EditorWindowSession& s)
{
    const PaintProject& project = s.activeProject();
    const PaintLayer* layer = project.layer(project.selectedLayerID);
    if (!layer)
        return {};
    return LayerRasterService::renderLayer(s.store().pixels(), *layer, project.canvasWidth, project.canvasHeight);
}

bool isInverse(const QImage& before, const QImage& after)
{
    if (before.isNull() || before.size() != after.size())
        return false;
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* to = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (qAlpha(from[x]) != qAlpha(to[x]) || qRed(from[x]) + qRed(to[x]) != 255
                || qGreen(from[x]) + qGreen(to[x]) != 255 || qBlue(from[x]) + qBlue(to[x]) != 255)
                return false;
        }
    }
    return true;
}

// Whether the layer is the one before turned and shrunk about the centre: its top-left corner,
// beyond the turned layer, transparent (as it was when only the ellipse turned), and its centre
// pixel, which stays where it is, one of the 3 × 3 about the centre before (nearest sampling may
// take a neighbour).
bool isTurnedAboutTheCentre(const QImage& before, const QImage& after, Selected selected)
{
    const QRgb corner = selected == Selected::ellipse ? before.pixel(0, 0) : 0;
    if (before.isNull() || before.size() != after.size() || after == before || after.pixel(0, 0) != corner)
        return false;
    const int cx = after.width() / 2, cy = after.height() / 2;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (after.pixel(cx, cy) == before.pixel(cx + dx, cy + dy))
                return true;
        }
    }
    return false;
}

// Whether the project's selection is the state named: the whole canvas without a mask, the
// whole canvas with the ellipse's mask, or none.
bool selectionIs(const PaintProject& project, Selected selected)
{
    if (selected == Selected::nothing)
        return !project.isCanvasSelected && !project.pixelSelection && !project.floatingSelection;
    const PixelSelection& s = project.pixelSelection.value_or(PixelSelection{});
    return project.isCanvasSelected && !project.floatingSelection
        && QRectF(s.x, s.y, s.width, s.height) == QRectF(0, 0, project.canvasWidth, project.canvasHeight)
        && s.maskPNGData.has_value() == (selected == Selected::ellipse);
}

// Selects the ellipse across the whole canvas, as the ellipse tool leaves it; false when its mask
// could not be made.
bool selectEllipse(EditorWindowSession& s)
{
    PaintProject project = s.activeProject();
    const std::optional<PngData> mask
        = LayerRasterService::ellipseSelectionMask(s.store().pixels(), project.canvasWidth, project.canvasHeight);
    if (!mask || !s.store().activeIndex())
        return false;
    project.isCanvasSelected = true;
    project.pixelSelection = PixelSelection{0, 0, project.canvasWidth, project.canvasHeight, mask};
    s.store().setOpenProject(*s.store().activeIndex(), project);
    return true;
}

// Opens the file through the program's open path and lets the window paint it and settle for a
// second; false when no project opened within a minute.
bool openAndSettle(EditorWindowSession& s, const QString& path)
{
    const size_t before = s.store().openProjects().size();
    s.windows().openFiles({path});
    QElapsedTimer clock;
    clock.start();
    while (s.store().openProjects().size() <= before && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (s.store().openProjects().size() <= before || !s.windows().editorWindow())
        return false;
    s.pause(1000);
    return true;
}

// Closes the active project without saving it, and waits until what the program kept of it is let
// go, as when no project is open (untimed).
bool closeAndRelease(EditorWindowSession& s)
{
    s.answerAlertsWith(1); // "Don't Save"
    if (const std::optional<QUuid> opened = s.store().activeProjectID())
        s.windows().closeProject(*opened);
    s.answerAlertsWith(-1);
    s.pause(200);
    s.store().pixels().waitForBackground();
    s.pause(200);
    return s.store().openProjects().empty();
}

void firstCommandsAfterOpening(benchmark::State& state, Size size, Command command, Selected selected)
{
    EditorWindowSession& s = sessionOf(size);
    if (!s.store().openProjects().empty() && !closeAndRelease(s)) {
        state.SkipWithError("a project of an earlier benchmark did not close");
        return;
    }
    // A file of its own for each benchmark: the session's later photos are copies of its first.
    static int files = 0;
    const QString path = s.writePhotoFile(QStringLiteral("Opened %1.png").arg(++files));
    const std::function<void()> give = [&s, command] {
        switch (command) {
        case Command::invert:
            s.windows().commands().invert->trigger();
            break;
        case Command::flipHorizontal:
            s.windows().commands().flipHorizontal->trigger();
            break;
        case Command::rotateZoom:
            s.store().rotateZoomSelectedLayer(RotateZoomDialogResult{30, 80});
            break;
        }
    };
    std::vector<double> first, later;
    for (auto _ : state) {
        if (!openAndSettle(s, path)) {
            state.SkipWithError("the photo did not open");
            return;
        }
        if (selected == Selected::nothing) {
            s.windows().commands().dropSelection->trigger();
            s.pause(1000);
        } else if (selected == Selected::ellipse) {
            if (!selectEllipse(s)) {
                state.SkipWithError("the ellipse could not be selected");
                closeAndRelease(s);
                return;
            }
            s.pause(1000);
        }
        for (int k = 0; k < commandsPerOpening; ++k) {
            const QImage before = layerPixels(s).copy();
            const int steps = int(s.store().history(s.activeProject().id).entries.size());
            const double seconds = s.respond(give);
            (k == 0 ? first : later).push_back(seconds);
            if (k == 0)
                state.SetIterationTime(seconds);

            const PaintProject& project = s.activeProject();
            const QImage after = layerPixels(s);
            const char* notChanged = command == Command::invert
                ? (isInverse(before, after) ? nullptr : "the layer is not the inverse of the one before")
                : command == Command::flipHorizontal
                ? (after == before.mirrored(true, false) ? nullptr : "the layer is not the mirror of the one before")
                : (isTurnedAboutTheCentre(before, after, selected) ? nullptr : "the layer is not turned about its centre");
            const char* wrong = int(s.store().history(project.id).entries.size()) != steps + 1 ? "the command made no step"
                : !selectionIs(project, selected) ? "the selection is not the state named"
                                                  : notChanged;
            if (wrong) {
                state.SkipWithError(wrong);
                closeAndRelease(s);
                return;
            }
            s.pause(600);
        }
        if (!closeAndRelease(s)) {
            state.SkipWithError("the photo did not close");
            return;
        }
    }
    const auto maxOf = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    BenchReference::reportAgainstMemcpy(state, BenchReference::median(first), size.width, size.height);
    const double laterMedian = BenchReference::median(later);
    state.counters["first_max_ms"] = maxOf(first) * 1000;
    state.counters["later_ms"] = laterMedian * 1000;
    state.counters["later_max_ms"] = maxOf(later) * 1000;
    state.counters["later_x_layer_memcpy"] = laterMedian / BenchReference::layerMemcpySeconds(size.width, size.height);
}

[[maybe_unused]] const bool registered = [] {
    const std::pair<const char*, Command> commands[] = {{"Invert", Command::invert},
                                                        {"FlipHorizontal", Command::flipHorizontal},
                                                        {"RotateZoom", Command::rotateZoom}};
    const std::pair<const char*, Selected> states[] = {{"WholeCanvasSelected", Selected::asOpened},
                                                       {"NothingSelected", Selected::nothing},
                                                       {"EllipseSelected", Selected::ellipse}};
    for (const Size size : {Size{4000, 3000}, Size{8000, 6000}}) {
        for (const auto& [commandName, command] : commands) {
            for (const auto& [stateName, selected] : states) {
                if (selected == Selected::ellipse && command != Command::rotateZoom)
                    continue;
                const std::string name = std::string("BM_OpenedPhoto_") + commandName + "/" + stateName + "/"
                    + std::to_string(size.width) + "x" + std::to_string(size.height);
                benchmark::RegisterBenchmark(name.c_str(),
                                             [size, command = command, selected = selected](benchmark::State& state) {
                                                 firstCommandsAfterOpening(state, size, command, selected);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(iterations);
            }
        }
    }
    return true;
}();

}
