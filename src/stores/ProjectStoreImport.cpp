/*
 * Brings an image file into the store as a new project, as the new content of an open project, or
 * as a layer on top of the active one. All three ways read the file through importedImage, which
 * gives back either an image or a text for the status line. The two that touch an open project
 * announce the change first, then look its position up again by ID, because the announcement can
 * alter the open projects. They build the result on a separate PaintProject and store it before
 * recording history, so an early return leaves the open project's layers alone.
 */
#include "stores/ProjectStore.h"

#include "models/CanvasLimits.h"
#include "models/pixels/PixelCache.h"
#include "services/io/ImageFileReader.h"
#include "raster/LayerRasterService.h"
#include "services/platform/BusyCursor.h"
#include "services/platform/ProjectPanelService.h"
#include "services/io/SVGImportService.h"
#include "stores/ProjectStoreFilesInternal.h"
#include "stores/ProjectStoreInternal.h"


using namespace ProjectStoreFilesInternal;

// The caller must pass a real pointer: the general "unreadable" text is written through it at
// once, and a more exact reason replaces it where a reader gives one. The text is also set after a
// success, so test the returned optional, not the text.
std::optional<PastedImage> ProjectStore::importedImage(const QUrl& url, QString* failure) const
{
    *failure = ImageFileReader::unreadableDescription();
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    // The extension is compared in lower case, so "Logo.SVG" takes the vector path too. Other
    // extensions go to the pixel reader, which gets the store's pixel cache.
    if (pathExtension(url).toLower() != QLatin1String("svg")) {
        Result<PastedImage> image = ImageFileReader::read(path, &pixels());
        if (!image) {
            *failure = image.error();
            return std::nullopt;
        }
        return std::move(image).value();
    }
    const Result<QByteArray> markup = ImageFileReader::readVectorMarkup(path);
    if (!markup) {
        *failure = markup.error();
        return std::nullopt;
    }
    // The size dialog runs inside this call; a cancelled dialog reads as unreadable.
    const Result<std::optional<PastedImage>> image = SVGImportService::pastedImage(*markup, *questions_);
    if (!image) {
        *failure = image.error();
        return std::nullopt;
    }
    return *image;
}

// The title is the trimmed file name without its last extension: "trip.day1.png" gives
// "trip.day1". A blank name leaves the title the project already has, so set a fallback title
// before calling this.
void ProjectStore::bindToImageFile(PaintProject& project, const QUrl& imageFileURL)
{
    const QString name = ProjectStoreInternal::fileBaseName(imageFileURL).trimmed();
    if (!name.isEmpty())
        project.title = name;
    project.fileURL = imageFileURL;
}

std::optional<PaintProject> ProjectStore::createProject(const QUrl& imageFileURL)
{
    // Decoding a photo and making its PNG holds the window for a second or more.
    const BusyCursor busy;
    QString failure;
    const std::optional<PastedImage> image = importedImage(imageFileURL, &failure);
    if (!image) {
        setStatusMessage(QStringLiteral("Open failed: ") + failure, StatusKind::failure);
        return std::nullopt;
    }
    const std::optional<PaintProject> project = createProjectFromImage(*image, std::nullopt, imageFileURL);
    if (!project)
        return std::nullopt;
    // Both calls come after the project exists: the fingerprint is recorded under the new
    // project's ID, and the session is saved with the project in it.
    recordSavedFingerprint(project->id);
    persistAutosavedSession();
    setStatusMessage(QStringLiteral("Opened ") + lastPathComponent(imageFileURL));
    reportUsage(AppAnalyticsEvent::projectOpened, UsageEventData::openedImageFile(imageFileURL));
    return project;
}

// Replaces the content of an open project while keeping its ID. The file is decoded and its size
// checked before anything is announced, so an unreadable or oversized file leaves the project as
// it was.
std::optional<PaintProject> ProjectStore::reopenImageFile(const QUuid& projectID, const QUrl& imageFileURL)
{
    const BusyCursor busy;
    QString failure;
    const std::optional<PastedImage> image = importedImage(imageFileURL, &failure);
    // Two reasons to stop share one value: the reader's text when there is no image, otherwise the
    // canvas limits' answer, which is empty when the size is accepted.
    const std::optional<QString> refusal = image ? CanvasLimits::refusal(image->width, image->height) : failure;
    if (refusal) {
        setStatusMessage(QStringLiteral("Open failed: ") + *refusal, StatusKind::failure);
        return std::nullopt;
    }
    announceProjectChange(projectID);
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return std::nullopt;
    PaintProject project = PaintProject::fromPastedImage(*image, 1);
    // The new project takes over the old ID, as the calls below find it by that ID.
    project.id = projectID;
    project.title = openProjects_[size_t(*index)].title; // kept when the file's name is blank
    bindToImageFile(project, imageFileURL);
    setOpenProject(*index, project);
    setActiveProjectID(projectID);
    recordSavedFingerprint(projectID);
    setStatusMessage(QStringLiteral("Opened ") + lastPathComponent(imageFileURL));
    recordHistory(projectID, QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"));
    reportUsage(AppAnalyticsEvent::projectOpened, UsageEventData::openedImageFile(imageFileURL));
    return project;
}

void ProjectStore::importLayerFromFile()
{
    // Asked before the file panel opens, so nobody picks a file with no project to receive it.
    if (!activeIndex())
        return;
    const std::optional<QUrl> url = ProjectPanelService::chooseImageToImport(*questions_);
    if (!url)
        return;
    // Decoding the image and drawing it into a layer of a large canvas take seconds.
    const BusyCursor busy;
    QString failure;
    const std::optional<PastedImage> image = importedImage(*url, &failure);
    if (!image)
        return;

    // The panel and the decoding ran in between, so the active project is looked up afresh rather
    // than remembered from the first check.
    const std::optional<int> before = activeIndex();
    if (!before)
        return;
    const QUuid projectID = openProjects_[size_t(*before)].id;
    announceProjectChange(projectID);
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return;
    PaintProject project = openProjects_[size_t(*index)];
    // Checked before the image is drawn, so a full project does not pay for that work.
    if (project.layers.size() >= size_t(CanvasLimits::maxLayers)) {
        setStatusMessage(QStringLiteral("Import failed: ") + CanvasLimits::layerLimitReached(), StatusKind::failure);
        return;
    }

    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = ProjectStoreInternal::fileBaseName(*url);
    // Placed at the top left corner in its own size: a 300 by 200 image gets the rectangle 0, 0,
    // 300, 200, whatever the canvas measures.
    const PaintImage placed{QUuid::createUuid(), image->pngData, 0, 0, image->width, image->height};
    const LayerRasterService::EditOutcome baked =
        LayerRasterService::bakeImage(pixels(), placed, layer, project.canvasWidth, project.canvasHeight);
    // The outcome can be negative without carrying a failure; then there is nothing to report, and
    // the layer is dropped.
    if (!baked) {
        if (baked.failure())
            reportFailedEdit(QStringLiteral("Import"), *baked.failure());
        return;
    }
    // The end of the list is the top of the stack, so the import lands above the other layers.
    project.layers.push_back(layer);
    project.selectedLayerID = layer.id;
    project.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(*index, std::move(project));
    setStatusMessage(QStringLiteral("Imported ") + lastPathComponent(*url));
    recordHistory(projectID, QStringLiteral("Import Layer"), QStringLiteral("square.and.arrow.down"));
}
