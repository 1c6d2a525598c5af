#include "EditorWindowSession.h"

#include "BenchApplication.h"
#include "BenchImages.h"
#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/StandardWindowContent.h"
#include "app/WindowCoordinator.h"
#include "models/PluginCatalog.h"
#include "models/pixels/PixelCache.h"
#include "services/platform/AppUpdateService.h"
#include "services/platform/UserQuestions.h"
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
#include <QFile>
#include <QImageWriter>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

[[noreturn]] void giveUp(const char* why)
{
    qFatal("EditorWindowSession: %s", why);
}

}

// Nobody at the keyboard: panels and dialogs are cancelled, and alerts answered as the session
// was told (dismissed unless told otherwise).
class SessionQuestions : public UnansweredQuestions {
public:
    int runAlert(const AlertRequest&) override { return alertAnswer; }
    int alertAnswer = -1;
};

EditorWindowSession::EditorWindowSession(Options options)
    : options_(options)
{
    if (!folder_.isValid() || !plugins_.isValid())
        giveUp("no temporary folder");
    // A session starts as the program does: settings and a recovery file of its own, read when
    // the model is made (an earlier session left its projects to be restored at launch).
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("cache"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("data"))));
    // As main builds it, with a keeper of decoded pixels of its own (nothing decoded yet) and
    // without the services that reach outside the machine: no usage events, and every
    // question the store might ask is answered as cancelled unless the benchmark says otherwise.
    ProjectStoreServices services;
    questions_ = std::make_shared<SessionQuestions>();
    services.questions = questions_;
    services.pixels = std::make_shared<PixelCache>();
    model_ = std::make_unique<AppModel>(std::make_unique<ProjectStore>(true, std::move(services)),
                                        std::make_unique<PluginLibraryService>(plugins_.path()),
                                        std::make_unique<AppUpdateService>());
    installStandardWindowContent(model_->windows());
    EditingDialogRequesters dialogs = windows().editingDialogRequesters();
    dialogs.layerProperties = [this](const PaintLayer& layer, QWidget*) -> std::optional<LayerPropertiesDialogResult> {
        if (!answeredOpacity_)
            return std::nullopt;
        return LayerPropertiesDialogResult{layer.name, *answeredOpacity_, layer.isVisible, layer.isLocked};
    };
    dialogs.rotateZoom = [this](QWidget*) { return std::exchange(answeredRotateZoom_, std::nullopt); };
    windows().setEditingDialogRequesters(std::move(dialogs));
    delegate_ = std::make_unique<AppDelegate>(*model_);
    delegate_->didFinishLaunching();
    pause(100);
    if (!store().openProjects().empty())
        giveUp("the launch restored projects of an earlier session");

    for (int p = 0; p < options_.projectCount; ++p) {
        const QUuid id = openPhoto(writePhotoFile(QStringLiteral("Photo %1.png").arg(p + 1)));
        projectIDs_.push_back(id);
        chooseTool(PaintTool::paintbrush);
        store().setBrushSize(options_.brushSize);
        const size_t steps = store().history(id).entries.size();
        for (int i = 0; i < options_.strokesPerProject; ++i) {
            stroke(i);
            pause(20);
        }
        pause(200);
        if (store().history(id).entries.size() != steps + size_t(options_.strokesPerProject))
            giveUp("the strokes did not each make a step of the history");
    }
    if (projectIDs_.size() > 1) {
        const qint64 decodes = fullDecodeCount();
        const double seconds = respond([this] { clickTab(0); });
        firstSwitch_ = TimedStep{seconds, fullDecodeCount() - decodes};
    } else {
        pause(400);
    }
}

namespace {

struct SharedSession {
    std::unique_ptr<EditorWindowSession> session;
};

SharedSession& sharedSession()
{
    static SharedSession& shared = BenchApplication::keepUntilQuit(std::make_unique<SharedSession>());
    return shared;
}

}

EditorWindowSession& EditorWindowSession::shared(const Options& options)
{
    SharedSession& shared = sharedSession();
    if (!shared.session || shared.session->options() != options) {
        shared.session.reset();
        shared.session = std::make_unique<EditorWindowSession>(options);
    }
    return *shared.session;
}

void EditorWindowSession::endShared()
{
    sharedSession().session.reset();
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

qint64 EditorWindowSession::fullDecodeCount() const { return model_->store().pixels().fullDecodeCount(); }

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
    QFile::remove(path);
    if (!firstPhotoPath_.isEmpty()) {
        if (!QFile::copy(firstPhotoPath_, path))
            giveUp("the photo could not be copied");
        return path;
    }
    QImageWriter writer(path, "png");
    // Converted as a camera's export would be: opaque 8-bit RGB.
    if (!writer.write(BenchImages::photoLayer(options_.width, options_.height).convertToFormat(QImage::Format_RGB32)))
        giveUp("the photo could not be written");
    firstPhotoPath_ = path;
    return path;
}

QUuid EditorWindowSession::openPhoto(const QString& path)
{
    delegate_->openFiles({path});
    pause(300);
    const QUuid id = activeProject().id;
    // Each copy goes above the selected layer and is selected; the last one is the layer the
    // strokes go to, at full opacity.
    const int copies = options_.layerCount - 2;
    for (int k = 1; k <= copies; ++k) {
        windows().commands().duplicateLayer->trigger();
        pause(100);
        if (copies == 1)
            break;
        if (k < copies) {
            chooseTool(PaintTool::paintbrush);
            store().setBrushSize(options_.brushSize);
            clickCanvas(QPointF(options_.width * (0.1 + 0.8 * k / copies), options_.height * (0.2 + 0.03 * k)));
            pause(100);
        }
        changeSelectedLayerOpacity(k < copies ? 0.35 + 0.15 * (k % 5) : 1.0);
        pause(100);
    }
    windows().commands().addLayer->trigger();
    pause(100);
    clickLayerRow(1);
    pause(100);
    const std::vector<PaintLayer>& layers = activeProject().layers;
    if (int(layers.size()) != options_.layerCount || layers.size() < 3
        || activeProject().selectedLayerID != layers[layers.size() - 2].id)
        giveUp("the photo's layers are not as planned");
    // Every layer below the selected one holds pixels of its own.
    for (size_t i = 0; i + 2 < layers.size(); ++i) {
        if (!layers[i].bitmapPNGData || (i > 0 && layers[i].bitmapPNGData->sharesBufferWith(*layers[i - 1].bitmapPNGData)))
            giveUp("the photo's copies are not retouched as planned");
    }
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

QPoint EditorWindowSession::strokeStart(int index) { return viewportPoint(strokePoints(index).front()); }

void EditorWindowSession::pressStroke(int index)
{
    QTest::mousePress(canvas().viewport(), Qt::LeftButton, {}, strokeStart(index));
}

void EditorWindowSession::dragStroke(int index)
{
    QWidget* viewport = canvas().viewport();
    const std::vector<QPointF> points = strokePoints(index);
    // Each move is handled as it is sent; what they leave for the event loop (the repaint of
    // the stroke so far) is handled once the drag has reached its end, which leaves the window
    // as a repaint after every move would, without a repaint of every layer per move.
    for (size_t i = 1; i < points.size(); ++i)
        QTest::mouseMove(viewport, viewportPoint(points[i]));
    QCoreApplication::processEvents();
    strokeEnd_ = viewportPoint(points.back());
}

void EditorWindowSession::pressAndDragStroke(int index)
{
    pressStroke(index);
    QCoreApplication::processEvents();
    dragStroke(index);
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

void EditorWindowSession::rotateZoomSelectedLayer(double angleDegrees, double zoomPercentage)
{
    answeredRotateZoom_ = RotateZoomDialogResult{angleDegrees, zoomPercentage};
    windows().commands().rotateZoom->trigger();
}

QAction* EditorWindowSession::pluginItem(const QString& title)
{
    for (const SablecrestPlugin& plugin : PluginCatalog::builtIn()) {
        if (plugin.title == title && !model_->plugins().installedPluginIDs().contains(plugin.id)
            && model_->plugins().install(plugin))
            return nullptr;
    }
    for (QAction* item : windows().commands().pluginItems()) {
        if (item->text() == title && !item->data().toString().isEmpty())
            return item;
    }
    return nullptr;
}

void EditorWindowSession::stepBrushSize(bool up)
{
    QTest::keyClick(editor().commandBar()->toolOptions()->sizeSlider(), up ? Qt::Key_Right : Qt::Key_Left);
}

void EditorWindowSession::answerAlertsWith(int button) { questions_->alertAnswer = button; }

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
