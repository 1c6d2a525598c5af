#include "app/AppModel.h"
#include "app/StandardWindowContent.h"
#include "app/WindowCoordinator.h"
#include "models/png/PngCodec.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/editor/QuickToolbarToolOptions.h"
#include "views/editor/QuickToolbarView.h"
#include "views/editor/StatusBar.h"
#include "views/editor/ToolbarIconButton.h"
#include "views/editor/ToolPaletteButton.h"
#include "views/editor/ToolsPalette.h"
#include "views/panels/ColorPaletteView.h"
#include "views/panels/HistoryPanelView.h"
#include "views/panels/LayersPanelView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextStream>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

void print(QTextStream& out, const QRect& rect)
{
    out << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height();
}

QRect onScreen(const QWidget* widget, const QRect& rect) { return rect.translated(widget->mapToGlobal(QPoint(0, 0))); }

void processEventsFor(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

bool isSelfOrInside(const QWidget* hit, const QWidget* target)
{
    for (const QWidget* w = hit; w; w = w->parentWidget())
        if (w == target)
            return true;
    return false;
}

// Whether a control's centre lies inside every ancestor up to the window: a control scrolled
// out of its list is reached by scrolling, not by a click where it stands now.
bool centreShownByAncestors(const QWidget* control, const QWidget* window)
{
    const QPoint centre = control->rect().center();
    for (const QWidget* w = control; w && w != window; w = w->parentWidget())
        if (!w->rect().contains(control->mapTo(w, centre)))
            return false;
    return true;
}

// A click, pressed and released, on whatever the window shows at the point.
void clickWindowAt(QWidget* window, QPoint point)
{
    QWidget* hit = window->childAt(point);
    if (!hit)
        return;
    const QPointF local = hit->mapFrom(window, point);
    const QPointF global = window->mapToGlobal(QPointF(point));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, QPointF(point), global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(hit, &event);
    }
}

// The canvas's scroll bars, zoomed in until both show: whether each point along each bar, at
// every eighth of its length and at its arrows, is the bar's ("scroll <hit> <orientation>
// <eighths>"), and whether a click on each arrow moves the canvas ("arrow <moved> <orientation>
// <start|end>").
void printScrollBarReach(QTextStream& out, QWidget* window, ProjectStore& store, CanvasView* canvas)
{
    store.setZoomScale(store.zoomScale() * 3);
    processEventsFor(5);
    for (QScrollBar* bar : {canvas->horizontalScrollBar(), canvas->verticalScrollBar()}) {
        const bool horizontal = bar->orientation() == Qt::Horizontal;
        const char* name = horizontal ? "horizontal" : "vertical";
        const int length = horizontal ? bar->width() : bar->height();
        const int extent = horizontal ? bar->height() : bar->width();
        const auto along = [&](int offset) {
            const QPoint local = horizontal ? QPoint(offset, extent / 2) : QPoint(extent / 2, offset);
            return bar->mapTo(window, local);
        };
        for (int eighths = 0; eighths <= 8; ++eighths) {
            const int offset = std::clamp(length * eighths / 8, extent / 2, length - 1 - extent / 2);
            out << "scroll " << int(bar->isVisible() && isSelfOrInside(window->childAt(along(offset)), bar)) << ' '
                << name << ' ' << eighths << '\n';
        }
        for (const auto& [part, offset] : {std::pair("start", extent / 2), std::pair("end", length - 1 - extent / 2)}) {
            const int before = bar->value();
            clickWindowAt(window, along(offset));
            processEventsFor(2);
            out << "arrow " << int(bar->isVisible() && bar->value() != before) << ' ' << name << ' ' << part << '\n';
        }
    }
}

}

// "editor-layout <canvas width> <canvas height> <opened|smallest> <collapsed|expanded>": the
// editor window as the program shows it for a project of that canvas size, at the size it
// opens with or shrunk to the smallest it allows, with the colour panel as given, after Zoom
// to Fit. Prints, in device-independent pixels on the screen: the screen's free area
// ("screen x y w h"), the window with its frame ("window x y w h"), the workspace
// ("workspace x y w h"), the canvas's picture ("picture x y w h"), the
// status bar ("status x y w h"), each panel ("panel x y w h <name>"), each tool cell
// ("cell x y w h <whole> <tool>", whole 1 when nothing hides part of it) and each panel
// control a click can reach where it stands ("control <hit> <panel> <class> <name>", hit 1
// when a click at its centre lands on it); last, for the command bar with the options of the
// shape, text, pencil and magic wand tools, each control once brought into view with the bar's
// arrows ("bar <hit> <tool> <class> <name>", hit 1 when it lies whole in the bar's row and the
// window and a click at its centre lands on it); then the canvas's scroll bars, as
// printScrollBarReach says.
int runEditorLayout(const QStringList& arguments)
{
    if (arguments.size() != 4)
        return 2;
    const int canvasWidth = arguments[0].toInt();
    const int canvasHeight = arguments[1].toInt();
    const bool smallest = arguments[2] == QLatin1String("smallest");
    const bool expanded = arguments[3] == QLatin1String("expanded");
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return 2;

    AppModel model(std::make_unique<ProjectStore>(false), std::make_unique<PluginLibraryService>(),
                   std::make_unique<AppUpdateService>());
    installStandardWindowContent(model.windows());
    ProjectStore& store = model.store();
    QImage blank(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    PastedImage image;
    image.pngData = *PngCodec::encode(blank);
    image.width = canvasWidth;
    image.height = canvasHeight;
    const std::optional<PaintProject> project = store.createProject(image, std::nullopt);
    if (!project)
        return 3;
    for (int i = 0; i < 4; ++i)
        store.addLayer();

    model.windows().showEditorWindow(project->id);
    QMainWindow* window = model.windows().editorWindow();
    auto* content = window ? window->findChild<EditorContentView*>() : nullptr;
    if (!content)
        return 3;
    processEventsFor(5);
    if (smallest)
        window->resize(window->minimumSize());
    content->colorPanel()->setExpanded(expanded);
    const QDeadlineTimer deadline(30'000);
    while (content->colorPanel()->isAnimating() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    processEventsFor(5);
    store.performZoomToFitCanvas(false);
    processEventsFor(5);

    QTextStream out(stdout);
    out << "screen ";
    print(out, window->screen()->availableGeometry());
    out << "\nwindow ";
    print(out, window->frameGeometry());
    out << "\nworkspace ";
    print(out, onScreen(content->workspace(), content->workspace()->rect()));
    CanvasView* canvas = content->canvas();
    QWidget* viewport = canvas->viewport();
    const QRectF picture(canvas->canvasOriginInViewport(),
                         QSizeF(canvasWidth, canvasHeight) * canvas->effectiveZoom());
    out << "\npicture ";
    print(out, onScreen(viewport, picture.toAlignedRect()));
    out << "\nstatus ";
    print(out, onScreen(content->statusBar(), content->statusBar()->rect()));
    out << '\n';

    const std::pair<QWidget*, const char*> panels[] = {
        {content->toolsPalette(), "tools"},
        {content->colorPanel(), "colours"},
        {content->historyPanel(), "history"},
        {content->layersPanel(), "layers"},
    };
    for (const auto& [panel, name] : panels) {
        out << "panel ";
        print(out, onScreen(panel, panel->rect()));
        out << ' ' << name << '\n';
    }
    for (ToolPaletteButton* cell : content->toolsPalette()->buttons()) {
        out << "cell ";
        print(out, onScreen(cell, cell->rect()));
        out << ' ' << int(cell->isVisible() && cell->visibleRegion().boundingRect() == cell->rect()) << ' '
            << title(cell->tool()) << '\n';
    }
    for (const auto& [panel, name] : panels) {
        for (QWidget* child : panel->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QAbstractSlider*>(child)
                || qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child);
            if (!control || !child->isVisibleTo(window) || !centreShownByAncestors(child, window))
                continue;
            const QPoint centre = child->mapTo(window, child->rect().center());
            out << "control " << int(isSelfOrInside(window->childAt(centre), child)) << ' ' << name << ' '
                << child->metaObject()->className() << ' '
                << (child->accessibleName().isEmpty() ? child->objectName() : child->accessibleName()) << '\n';
        }
    }
    // The command bar with each tool's options: every control brought into the bar's view
    // with its arrows where the row does not fit, then clicked where it stands.
    QuickToolbarView* bar = content->commandBar();
    const auto fullyInRow = [bar](QWidget* control) {
        const QRect inBar(control->mapTo(bar, QPoint(0, 0)), control->size());
        return bar->rowArea().contains(inBar);
    };
    for (PaintTool tool : {PaintTool::shapes, PaintTool::text, PaintTool::pencil, PaintTool::magicWand}) {
        store.setSelectedTool(tool);
        processEventsFor(5);
        std::vector<QWidget*> controls(bar->buttons().begin(), bar->buttons().end());
        for (QWidget* child : bar->toolOptions()->findChildren<QWidget*>()) {
            if ((qobject_cast<QAbstractButton*>(child) || qobject_cast<QAbstractSlider*>(child)
                 || qobject_cast<QComboBox*>(child))
                && child->isVisibleTo(window))
                controls.push_back(child);
        }
        for (QWidget* control : controls) {
            // From the row's start, forward until the control is in view.
            for (int i = 0; i < 50 && bar->scrollBackButton()->isVisible() && bar->scrollBackButton()->isEnabled(); ++i)
                bar->scrollBackButton()->click();
            for (int i = 0; i < 50 && !fullyInRow(control) && bar->scrollForwardButton()->isVisible()
                            && bar->scrollForwardButton()->isEnabled();
                 ++i)
                bar->scrollForwardButton()->click();
            processEventsFor(2);
            const QPoint centre = control->mapTo(window, control->rect().center());
            const bool hit = fullyInRow(control) && window->rect().contains(QRect(control->mapTo(window, QPoint(0, 0)), control->size()))
                && isSelfOrInside(window->childAt(centre), control);
            out << "bar " << int(hit) << ' ' << title(tool) << ' ' << control->metaObject()->className() << ' '
                << (control->accessibleName().isEmpty() ? control->toolTip().section(QLatin1Char('\n'), 0, 0)
                                                        : control->accessibleName())
                << '\n';
        }
    }
    printScrollBarReach(out, window, store, canvas);
    out.flush();
    return 0;
}
