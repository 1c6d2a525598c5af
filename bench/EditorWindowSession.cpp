#include "EditorWindowSession.h"

#include "BenchApplication.h"
#include "BenchImages.h"
#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/StandardWindowContent.h"
#include "app/WindowCoordinator.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/ProjectTab.h"
#include "views/editor/ProjectTabBar.h"
#include "views/editor/QuickToolbarToolOptions.h"
#include "views/editor/QuickToolbarView.h"
#include "views/editor/ToolPaletteButton.h"
#include "views/editor/ToolsPalette.h"
#include "views/panels/HistoryPanelView.h"
#include "views/panels/HistoryRow.h"
#include "views/panels/LayerActionButton.h"
#include "views/panels/LayerRow.h"
#include "views/panels/LayersPanelView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageWriter>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {

[[noreturn]] void giveUp(const char* why)
{
    qFatal("EditorWindowSession: %s", why);
}

}

EditorWindowSession::EditorWindowSession(Options options)
    : options_(options)
{
    if (!folder_.isValid() || !plugins_.isValid())
        giveUp("no temporary folder");
    // As main builds it, without the services that reach outside the machine: no usage
    // events, and every question the store might ask is answered as cancelled.
    model_ = std::make_unique<AppModel>(std::make_unique<ProjectStore>(true),
                                        std::make_unique<PluginLibraryService>(plugins_.path()),
                                        std::make_unique<AppUpdateService>());
    installStandardWindowContent(model_->windows());
    EditingDialogRequesters dialogs = windows().editingDialogRequesters();
    dialogs.layerProperties = [this](const PaintLayer& layer, QWidget*) -> std::optional<LayerPropertiesDialogResult> {
        if (!answeredOpacity_)
            return std::nullopt;
        return LayerPropertiesDialogResult{layer.name, *answeredOpacity_, layer.isVisible, layer.isLocked};
    };
    windows().setEditingDialogRequesters(std::move(dialogs));
    delegate_ = std::make_unique<AppDelegate>(*model_);
    delegate_->didFinishLaunching();
    pause(100);

    for (int p = 0; p < options_.projectCount; ++p) {
        const QUuid id = openPhoto(writePhotoFile(QStringLiteral("Photo %1.png").arg(p + 1)));
        projectIDs_.push_back(id);
        chooseTool(PaintTool::paintbrush);
        store().setBrushSize(options_.brushSize);
        for (int i = 0; i < options_.strokesPerProject; ++i) {
            stroke(i);
            pause(20);
        }
        pause(200);
    }
    if (!projectIDs_.empty())
        clickTab(0);
    pause(400);
}

EditorWindowSession::~EditorWindowSession()
{
    // Ends as a quit does: the recovery writer finishes and the file goes with the folder.
    if (model_)
        model_->windows().prepareForQuit();
    delegate_.reset();
    model_.reset();
}

ProjectStore& EditorWindowSession::store() { return model_->store(); }

WindowCoordinator& EditorWindowSession::windows() { return model_->windows(); }

EditorContentView& EditorWindowSession::editor()
{
    QMainWindow* window = windows().editorWindow();
    EditorContentView* content = window ? window->findChild<EditorContentView*>() : nullptr;
    if (!content)
        giveUp("no editor window");
    return *content;
}

CanvasView& EditorWindowSession::canvas() { return *editor().canvas(); }

const PaintProject& EditorWindowSession::activeProject()
{
    const std::optional<QUuid> id = store().activeProjectID();
    for (const PaintProject& project : store().openProjects())
        if (id && project.id == *id)
            return project;
    giveUp("no active project");
}

QString EditorWindowSession::writePhotoFile(const QString& name)
{
    const QString path = folder_.filePath(name);
    QImageWriter writer(path, "png");
    // Converted as a camera's export would be: opaque 8-bit RGB.
    if (!writer.write(BenchImages::photoLayer(options_.width, options_.height).convertToFormat(QImage::Format_RGB32)))
        giveUp("the photo could not be written");
    return path;
}

QUuid EditorWindowSession::openPhoto(const QString& path)
{
    delegate_->openFiles({path});
    pause(300);
    const QUuid id = activeProject().id;
    windows().commands().duplicateLayer->trigger();
    pause(100);
    windows().commands().addLayer->trigger();
    pause(100);
    clickLayerRow(1);
    pause(100);
    if (activeProject().layers.size() != 3 || activeProject().selectedLayerID != activeProject().layers[1].id)
        giveUp("the photo's layers are not as planned");
    return id;
}

QPoint EditorWindowSession::viewportPoint(QPointF canvasPoint)
{
    const QPointF p = canvas().canvasOriginInViewport() + canvasPoint * canvas().effectiveZoom();
    return p.toPoint();
}

std::vector<QPointF> EditorWindowSession::strokePoints(int index) const
{
    // A wave across the canvas, two periods, reaching 20 % of the height above and below a
    // middle line that moves from stroke to stroke.
    const double w = options_.width;
    const double h = options_.height;
    const double middle = h * (0.25 + 0.5 * double((index * 7) % 11) / 10.0);
    const double phase = 0.7 * index;
    std::vector<QPointF> points;
    const int steps = 120;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        points.emplace_back(w * (0.02 + 0.96 * t), middle + 0.2 * h * std::sin(2 * M_PI * 2 * t + phase));
    }
    return points;
}

void EditorWindowSession::pressAndDragStroke(int index)
{
    QWidget* viewport = canvas().viewport();
    const std::vector<QPointF> points = strokePoints(index);
    QTest::mousePress(viewport, Qt::LeftButton, {}, viewportPoint(points.front()));
    QCoreApplication::processEvents();
    for (size_t i = 1; i < points.size(); ++i) {
        QTest::mouseMove(viewport, viewportPoint(points[i]));
        QCoreApplication::processEvents();
    }
    strokeEnd_ = viewportPoint(points.back());
}

void EditorWindowSession::releaseStroke()
{
    QTest::mouseRelease(canvas().viewport(), Qt::LeftButton, {}, strokeEnd_);
}

void EditorWindowSession::stroke(int index)
{
    pressAndDragStroke(index);
    releaseStroke();
}

void EditorWindowSession::clickCanvas(QPointF canvasPoint)
{
    QTest::mouseClick(canvas().viewport(), Qt::LeftButton, {}, viewportPoint(canvasPoint));
}

void EditorWindowSession::chooseTool(PaintTool tool)
{
    QTest::mouseClick(editor().toolsPalette()->button(tool), Qt::LeftButton);
    QCoreApplication::processEvents();
}

void EditorWindowSession::clickTab(int index)
{
    QTest::mouseClick(editor().projectTabBar()->tab(index), Qt::LeftButton, {}, QPoint(4, 4));
}

void EditorWindowSession::clickHistoryRow(int entryIndex)
{
    QTest::mouseClick(editor().historyPanel()->row(entryIndex), Qt::LeftButton);
}

void EditorWindowSession::clickLayerRow(int row)
{
    QTest::mouseClick(editor().layersPanel()->row(row), Qt::LeftButton, {}, QPoint(60, 8));
}

void EditorWindowSession::changeSelectedLayerOpacity(double opacity)
{
    answeredOpacity_ = opacity;
    QTest::mouseClick(editor().layersPanel()->button(LayersPanelView::Button::layerProperties), Qt::LeftButton);
}

void EditorWindowSession::stepBrushSize(bool up)
{
    QTest::keyClick(editor().commandBar()->toolOptions()->sizeSlider(), up ? Qt::Key_Right : Qt::Key_Left);
}

double EditorWindowSession::respond(const std::function<void()>& input, int windowMs)
{
    const double before = BenchApplication::busySeconds();
    QElapsedTimer clock;
    clock.start();
    BenchApplication::runAsEvent(input);
    const qint64 left = windowMs - clock.elapsed();
    if (left > 0)
        pause(int(left));
    else
        QCoreApplication::processEvents(); // what the input posted still belongs to its answer
    return BenchApplication::busySeconds() - before;
}

void EditorWindowSession::settle()
{
    store().waitForRecoveryWrites();
    pause(300);
}

void EditorWindowSession::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
