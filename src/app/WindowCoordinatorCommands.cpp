#include "app/WindowCoordinator.h"

#include "models/CanvasLimits.h"
#include "models/png/PngCodec.h"
#include "services/io/SVGImportService.h"
#include "services/platform/BusyCursor.h"
#include "services/platform/ClipboardImageService.h"
#include "services/platform/PasteImageChoiceService.h"
#include "services/platform/ProjectPanelService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "support/ProjectChangeGate.h"
#include "views/widgets/FocusedEditCommand.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>

namespace {

// The clipboard's bitmap as PNG bytes; nothing when it holds none or one past the size cap.
std::optional<PastedImage> clipboardBitmap()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull() || !CanvasLimits::accepts(image.width(), image.height()))
        return std::nullopt;
    auto png = PngCodec::encode(image);
    if (!png)
        return std::nullopt;
    return PastedImage{*png, double(image.width()), double(image.height()), std::nullopt, std::nullopt};
}

// Vector data on the clipboard, drawn at the size the user chooses; nothing when there is none,
// it does not draw or the size question is cancelled.
std::optional<PastedImage> pastedSVGImage(UserQuestions& questions)
{
    const std::optional<QByteArray> markup = ClipboardImageService::svgMarkup();
    if (!markup)
        return std::nullopt;
    const Result<std::optional<PastedImage>> vector = SVGImportService::pastedImage(*markup, questions);
    return vector.ok() ? vector.value() : std::nullopt;
}

}

void WindowCoordinator::presentAfterCurrentEvent(std::function<void()> callback)
{
    // And after a command that works out its result, or a dialog that previews one: what the
    // dialog then changes would be lost under that result.
    ProjectChangeGate::deliverLater(this, std::move(callback));
}

void WindowCoordinator::setNewProjectRequester(NewProjectRequester requester)
{
    newProjectRequester_ = std::move(requester);
    emit windowsChanged();
}

bool WindowCoordinator::canRequestNewProject() const
{
    return bool(newProjectRequester_);
}

void WindowCoordinator::createNewProject()
{
    presentAfterCurrentEvent([this] { presentNewProjectDialog(); });
}

void WindowCoordinator::openProjectFromPanel()
{
    presentAfterCurrentEvent([this] { presentOpenProjectFromPanel(); });
}

void WindowCoordinator::pasteImageFromClipboard()
{
    presentAfterCurrentEvent([this, askedOn = store_.activeProjectID()] { presentPasteImageFromClipboard(askedOn); });
}

void WindowCoordinator::pasteDroppedImage(const PastedImage& image, const std::optional<QUuid>& droppedOn)
{
    presentAfterCurrentEvent([this, image, droppedOn] {
        pasteImage(image, {droppedOn, QStringLiteral("Drop failed: the project it was dropped on has been closed")});
    });
}

void WindowCoordinator::openImageAsNewProject(const PastedImage& image)
{
    presentAfterCurrentEvent([this, image] {
        // Its first paints decode the whole image.
        BusyCursor::untilWaitingEventsAreHandled();
        if (const auto project = store_.createProject(image, QStringLiteral("clipboard")))
            showProject(*project);
    });
}

QWidget* WindowCoordinator::activeWindowForNewProject() const
{
    if (editorWindow_)
        return editorWindow_;
    if (welcomeWindow_)
        return welcomeWindow_;
    return QApplication::activeWindow();
}

void WindowCoordinator::presentNewProjectDialog()
{
    if (!canRequestNewProject())
        return;
    double width = 900;
    double height = 620;
    const auto reader = clipboardImageReader_ ? clipboardImageReader_ : ClipboardImageReader(&clipboardBitmap);
    if (const auto image = reader()) {
        width = image->width;
        height = image->height;
    }
    const auto result = newProjectRequester_(width, height, 96, activeWindowForNewProject());
    if (!result)
        return;
    showProject(store_.createUntitledProject(result->width, result->height, result->resolutionDPI));
}

void WindowCoordinator::presentOpenProjectFromPanel()
{
    const std::optional<QUrl> url = ProjectPanelService::chooseProjectToOpen(*store_.userQuestions());
    if (!url)
        return;
    if (std::optional<FailedOpen> failure = openFile(url->toLocalFile()))
        reportFailedOpens({std::move(*failure)});
}

bool WindowCoordinator::shouldOpenClipboardImageAsProject() const
{
    if (!editorWindow_)
        return true;
    return welcomeWindow_ && QApplication::activeWindow() == welcomeWindow_;
}

// What Paste takes from the clipboard: vector data first (after its size question; cancelled,
// the bitmap is taken instead), then a bitmap, which for this program's own copy comes back with
// its source position. A bitmap past the size limit is refused with the reason in the status line.
Result<std::optional<PastedImage>> WindowCoordinator::clipboardImageForPaste() const
{
    if (clipboardImageReader_)
        return clipboardImageReader_();
    if (std::optional<PastedImage> vector = pastedSVGImage(*store_.userQuestions()))
        return vector;
    const Result<std::optional<PastedImage>> bitmap = ClipboardImageService::pastedImage(store_.pixels());
    if (!bitmap.ok() || bitmap.value())
        return bitmap;
    return clipboardBitmap();
}

void WindowCoordinator::presentPasteImageFromClipboard(const std::optional<QUuid>& askedOn)
{
    const Result<std::optional<PastedImage>> read = clipboardImageForPaste();
    if (!read.ok()) {
        store_.setStatusMessage(QStringLiteral("Paste failed: ") + read.error(), StatusKind::failure);
        return;
    }
    const std::optional<PastedImage>& image = read.value();
    if (!image) {
        FocusedEditCommand::forward("paste");
        return;
    }
    if (shouldOpenClipboardImageAsProject())
        openImageAsNewProject(*image);
    else
        pasteImage(*image, {askedOn, QStringLiteral("Paste failed: the project has been closed")});
}

void WindowCoordinator::pasteImage(const PastedImage& image, const PasteTarget& target)
{
    // The question, when the image is larger than the canvas, is about the project it goes to.
    const PaintProject* current = nullptr;
    if (target.projectID) {
        if (!bringForward(target.projectID)) {
            reportFailure(target.closedFailure);
            return;
        }
        current = &store_.openProjects()[size_t(*store_.activeIndex())];
    }
    const PasteImageChoice choice = PasteImageChoiceService::choosePasteAction(*store_.userQuestions(), image, current);
    std::optional<PaintProject> project;
    switch (choice) {
    case PasteImageChoice::openAsNewProject:
        project = store_.createProject(image, QStringLiteral("clipboard"));
        break;
    case PasteImageChoice::expandCanvas:
    case PasteImageChoice::keepCanvasSize:
        // Into the project it was meant for, whichever is active by the answer (the question ran a
        // loop of its own); without one only a new project is offered.
        project = target.projectID
            ? store_.pasteImageIntoProject(*target.projectID, image, choice == PasteImageChoice::expandCanvas)
            : store_.createProject(image, QStringLiteral("clipboard"));
        break;
    case PasteImageChoice::cancel:
        store_.setStatusMessage(QStringLiteral("Paste cancelled"));
        break;
    }
    if (project)
        showProject(*project);
}

void WindowCoordinator::reportFailure(const QString& message)
{
    store_.setStatusMessage(message, StatusKind::failure);
    if (!editorWindow_ || !editorWindow_->isVisible())
        store_.userQuestions()->runAlert(PasteImageChoiceService::failureAlert(message));
}

void WindowCoordinator::runPlugin(const QString& pluginID)
{
    const auto plugin = plugins_.plugin(pluginID);
    if (plugin && plugins_.installedPluginIDs().contains(pluginID)) {
        store_.applyPlugin(*plugin);
        return;
    }
    showPluginLibrary();
}

// --- Online dialogs ---------------------------------------------------------------------------

void WindowCoordinator::setGenerativeFillPresenter(GenerativeFillPresenter presenter)
{
    generativeFillPresenter_ = std::move(presenter);
    emit windowsChanged();
}

void WindowCoordinator::setFeedbackPresenter(FeedbackPresenter presenter)
{
    feedbackPresenter_ = std::move(presenter);
    emit windowsChanged();
}

void WindowCoordinator::showGenerativeFillDialog()
{
    presentAfterCurrentEvent([this, askedOn = store_.activeProjectID()] { presentGenerativeFillDialog(askedOn); });
}

void WindowCoordinator::presentGenerativeFillDialog(const std::optional<QUuid>& askedOn)
{
    if (!generativeFillPresenter_ || !bringForward(askedOn) || !store_.canGenerativeFill())
        return;
    QWidget* activeWindow = activeWindowForEditing();
    // The window may outlive the coordinator: its work then ends at once, without an error.
    const QPointer<WindowCoordinator> self(this);
    generativeFillPresenter_(activeWindow, [self](const GenerativeFillRequest& request) -> QFuture<Status> {
        if (!self)
            return QtFuture::makeReadyFuture(Status(Done{}));
        return self->store_.performGenerativeFill(request);
    });
}

void WindowCoordinator::showFeedbackDialog()
{
    presentAfterCurrentEvent([this] { presentFeedbackDialog(); });
}

void WindowCoordinator::presentFeedbackDialog()
{
    if (feedbackWindow_) {
        front(feedbackWindow_);
        return;
    }
    if (!feedbackPresenter_)
        return;
    QWidget* parent = editorWindow_ ? editorWindow_.data() : QApplication::activeWindow();
    feedbackWindow_ = feedbackPresenter_(parent);
}
