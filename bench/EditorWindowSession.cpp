#include "EditorWindowSession.h"

#include "BenchImages.h"
#include "app/AppModel.h"
#include "app/StandardWindowContent.h"
#include "app/WindowCoordinator.h"
#include "models/codecs/PngCodec.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMainWindow>
#include <QMouseEvent>

#include <cmath>
#include <stdexcept>

EditorWindowSession::EditorWindowSession()
{
    imagePath_ = folder_.filePath(QStringLiteral("Photo.png"));
    {
        const std::optional<PngData> png = PngCodec::encode(BenchImages::photoLayer(width, height));
        QFile file(imagePath_);
        if (!png || !file.open(QIODevice::WriteOnly) || file.write(png->bytes()) != png->size())
            throw std::runtime_error("the photo could not be written");
    }
    PngCodec::clearCache(); // the file is read as a stranger's would be
    model_ = std::make_unique<AppModel>(std::make_unique<ProjectStore>(true),
                                        std::make_unique<PluginLibraryService>(folder_.filePath(QStringLiteral("Plugins"))),
                                        std::make_unique<AppUpdateService>());
    installStandardWindowContent(model_->windows());
    model_->windows().openFiles({imagePath_});
    pause(300);
    if (store().openProjects().empty() || !model_->windows().editorWindow())
        throw std::runtime_error("the photo did not open");
    store().setSelectedTool(PaintTool::paintbrush);
    store().setBrushSize(12);
    settle();
}

EditorWindowSession::~EditorWindowSession()
{
    store().waitForRecoveryWrites();
    model_.reset();
}

ProjectStore& EditorWindowSession::store() { return model_->store(); }

CanvasView& EditorWindowSession::canvas()
{
    return *model_->windows().editorWindow()->findChild<CanvasView*>();
}

void EditorWindowSession::duplicateLayer(int times)
{
    for (int i = 0; i < times; ++i) {
        store().duplicateSelectedLayer();
        pause(200);
    }
}

void EditorWindowSession::mouse(int type, QPointF canvasPoint, int button, int buttons)
{
    CanvasView& view = canvas();
    QWidget* target = view.viewport();
    const QPointF pos = view.canvasOriginInViewport() + canvasPoint * view.effectiveZoom();
    QMouseEvent event(QEvent::Type(type), pos, target->mapToGlobal(pos), Qt::MouseButton(button),
                      Qt::MouseButtons(buttons), {});
    QApplication::sendEvent(target, &event);
}

void EditorWindowSession::stroke(int step, double top, double rows)
{
    constexpr int segments = 80;
    const double phase = step * 0.7;
    const auto at = [&](int i) {
        const double t = double(i) / segments;
        const double x = 200 + t * (width - 400);
        const double y = top + 8 + (rows - 16) * (0.5 + 0.5 * std::sin(phase + t * 6 * M_PI));
        return QPointF(x, y);
    };
    mouse(QEvent::MouseButtonPress, at(0), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= segments; ++i) {
        mouse(QEvent::MouseMove, at(i), Qt::NoButton, Qt::LeftButton);
        if (i % 10 == 0)
            QCoreApplication::processEvents(); // the live image is painted as the pointer moves
    }
    mouse(QEvent::MouseButtonRelease, at(segments), Qt::LeftButton, Qt::NoButton);
}

void EditorWindowSession::pause(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void EditorWindowSession::settle()
{
    store().waitForRecoveryWrites();
    pause(300);
}
