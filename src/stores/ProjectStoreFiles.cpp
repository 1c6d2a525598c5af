#include "stores/ProjectStore.h"

#include "models/CanvasLimits.h"
#include "models/codecs/JsonCodec.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "services/platform/BusyCursor.h"
#include "services/io/ProjectFileService.h"
#include "services/io/ProjectImageExportService.h"
#include "services/platform/ProjectPanelService.h"
#include "stores/ProjectStoreFilesInternal.h"
#include "stores/ProjectStoreInternal.h"

#include <QColor>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using ProjectStoreInternal::fileBaseName;
using namespace ProjectStoreFilesInternal;

namespace {

// max(1, round(value)), halves away from zero; not a number (or no finite number) gives 1.
double wholeAtLeastOne(double value)
{
    if (!std::isfinite(value))
        return 1;
    return std::max(1.0, std::round(value));
}

// Every PNG the project holds is decoded once here, so that a project whose pixels cannot be
// shown is refused when it is opened, naming the layer, rather than failing on every paint. The
// decoded images stay in the pixel cache for the first paint: what the canvas shows at full size
// for as long as it shows it, the rest until the canvas has made the levels it reads of them.
std::optional<QString> unreadablePixels(PixelCache& cache, const PaintProject& project)
{
    const auto problem = [&cache](const PngData& png) { return cache.refusal(png); };
    for (const PaintLayer& layer : project.layers) {
        if (!layer.bitmapPNGData)
            continue;
        if (const std::optional<QString> why = problem(*layer.bitmapPNGData))
            return QStringLiteral("The pixels of the layer “%1” can't be read. %2").arg(layer.name, *why);
    }
    if (project.floatingSelection) {
        if (const std::optional<QString> why = problem(project.floatingSelection->pngData))
            return QStringLiteral("The floating pixels can't be read. %1").arg(*why);
    }
    if (project.pixelSelection && project.pixelSelection->maskPNGData) {
        if (const std::optional<QString> why = problem(*project.pixelSelection->maskPNGData))
            return QStringLiteral("The selection mask can't be read. %1").arg(*why);
    }
    return std::nullopt;
}

// Two URLs name the same file when they are equal or resolve to the same existing path.
bool sameFile(const QUrl& a, const QUrl& b)
{
    if (a == b)
        return true;
    if (!a.isLocalFile() || !b.isLocalFile())
        return false;
    const QString pathA = QFileInfo(a.toLocalFile()).canonicalFilePath();
    return !pathA.isEmpty() && pathA == QFileInfo(b.toLocalFile()).canonicalFilePath();
}

}

void ProjectStore::recordSavedFingerprint(const QUuid& projectID)
{
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return;
    savedState_.record(openProjects_[size_t(*index)]);
}

PaintProject ProjectStore::createUntitledProject(double width, double height, double resolutionDPI)
{
    const QString title = nextUntitledTitle();
    // The dialog keeps sizes in range; a caller that does not still gets a canvas the raster
    // engine can allocate.
    const double canvasWidth = std::min(wholeAtLeastOne(width), double(CanvasLimits::maxSide));
    double canvasHeight = std::min(wholeAtLeastOne(height), double(CanvasLimits::maxSide));
    canvasHeight = std::min(canvasHeight, std::floor(double(CanvasLimits::maxPixels) / canvasWidth));

    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("Background");

    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = title;
    project.canvasWidth = canvasWidth;
    project.canvasHeight = canvasHeight;
    project.resolutionDPI = wholeAtLeastOne(resolutionDPI);
    project.selectedLayerID = layer.id;
    project.lastModified = QDateTime::currentDateTimeUtc();
    layer.bitmapPNGData = LayerRasterService::solidColorPNGData(pixels(), canvasWidth, canvasHeight, QColor(Qt::white));
    project.layers = {layer};

    openProjects_.push_back(project);
    emit openProjectsChanged();
    setActiveProjectID(project.id);
    zoomToFitCanvasWhenReady(project.id);
    setStatusMessage(QStringLiteral("Created ") + displayName(project));
    recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    reportUsage(AppAnalyticsEvent::projectCreated, UsageEventData::createdProject(QStringLiteral("blank")));
    return project;
}

std::optional<PaintProject> ProjectStore::createProject(const PastedImage& image,
                                                        const std::optional<QString>& analyticsSource)
{
    return createProjectFromImage(image, analyticsSource, std::nullopt);
}

std::optional<PaintProject> ProjectStore::createProjectFromImage(const PastedImage& image,
                                                                 const std::optional<QString>& analyticsSource,
                                                                 const std::optional<QUrl>& imageFileURL)
{
    if (const std::optional<QString> refusal = CanvasLimits::refusal(image.width, image.height)) {
        setStatusMessage(QStringLiteral("Open failed: ") + *refusal, StatusKind::failure);
        return std::nullopt;
    }
    PaintProject project = PaintProject::fromPastedImage(image, newProjectNames_.nextPastedNumber());
    // Named after its file and bound to it before the first step is recorded, so that undoing
    // back to that step gives the project as it was opened, which counts as saved.
    if (imageFileURL)
        bindToImageFile(project, *imageFileURL);
    openProjects_.push_back(project);
    emit openProjectsChanged();
    setActiveProjectID(project.id);
    setSelectedTool(PaintTool::moveSelectedPixels);
    persistSettings();
    setStatusMessage(QStringLiteral("Created ") + displayName(project) + QStringLiteral(" from clipboard"));
    recordHistory(project.id, QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"));
    if (analyticsSource)
        reportUsage(AppAnalyticsEvent::projectCreated, UsageEventData::createdProject(*analyticsSource));
    return project;
}

std::optional<PaintProject> ProjectStore::openProjectFromPanel()
{
    const std::optional<QUrl> url = ProjectPanelService::chooseProjectToOpen(*questions_);
    if (!url)
        return std::nullopt;
    if (pathExtension(*url).toLower() == QLatin1String("sablecrest"))
        return openProject(*url);
    return createProject(*url);
}

std::optional<PaintProject> ProjectStore::openProject(const QUrl& url)
{
    // Reading a project and decoding every layer holds the window for seconds when it is large.
    const BusyCursor busy;
    Result<QByteArray> data = ProjectFileService::readProjectData(url);
    if (!data) {
        setStatusMessage(QStringLiteral("Open failed: ") + data.error(), StatusKind::failure);
        return std::nullopt;
    }
    Result<PaintProject> decoded = JsonCodec::decodeProject(std::move(data).value());
    if (!decoded) {
        setStatusMessage(QStringLiteral("Open failed: ") + decoded.error(), StatusKind::failure);
        return std::nullopt;
    }
    PaintProject project = std::move(decoded).value();
    if (const std::optional<QString> problem = unreadablePixels(pixels(), project)) {
        setStatusMessage(QStringLiteral("Open failed: ") + *problem, StatusKind::failure);
        return std::nullopt;
    }
    project.fileURL = url;
    project.lastModified = QDateTime::currentDateTimeUtc();

    // The same file opened again refreshes its tab and keeps that tab's identity, so its
    // history, fingerprint and recovery entry stay one. A copy of an open project (another
    // package with the same id) becomes a project of its own: two tabs with one id would
    // make undo, close and recovery act on the wrong one.
    if (const std::optional<QUuid> sameTab = openProjectWithFile(url)) {
        const QUuid tabID = *sameTab;
        announceProjectChange(tabID);
        project.id = tabID;
        if (const std::optional<int> index = projectIndex(tabID))
            setOpenProject(*index, project);
    } else {
        if (projectIndex(project.id))
            project.id = QUuid::createUuid();
        openProjects_.push_back(project);
        emit openProjectsChanged();
    }
    setActiveProjectID(project.id);
    rememberRecent(url);
    recordSavedFingerprint(project.id);
    setStatusMessage(QStringLiteral("Opened ") + fileBaseName(url));
    recordHistory(project.id, QStringLiteral("Open Project"), QStringLiteral("folder"));
    reportUsage(AppAnalyticsEvent::projectOpened, UsageEventData::openedProjectPackage());
    return project;
}

std::optional<QUuid> ProjectStore::openProjectWithFile(const QUrl& url) const
{
    for (const PaintProject& project : openProjects_) {
        if (project.fileURL && sameFile(*project.fileURL, url))
            return project.id;
    }
    return std::nullopt;
}

std::optional<PaintProject> ProjectStore::reopenProjectFile(const QUuid& projectID)
{
    const std::optional<int> index = projectIndex(projectID);
    if (!index || !openProjects_[size_t(*index)].fileURL)
        return std::nullopt;
    const QUrl url = *openProjects_[size_t(*index)].fileURL;
    if (pathExtension(url).toLower() == QLatin1String("sablecrest")) {
        // Refreshes the first tab bound to the file: this one, unless another tab has it too.
        return openProject(url);
    }
    return reopenImageFile(projectID, url);
}

void ProjectStore::saveActiveProject()
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return;
    const PaintProject& project = openProjects_[size_t(*index)];
    if (project.fileURL) {
        if (const std::optional<SaveFormat> format = saveFormatForFileURL(*project.fileURL)) {
            saveProject(*index, SaveDestination{*project.fileURL, *format});
            return;
        }
    }
    saveActiveProjectAs();
}

void ProjectStore::saveActiveProjectAs()
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return;
    const QUuid projectID = openProjects_[size_t(*index)].id;
    const std::optional<SaveDestination> destination =
        ProjectPanelService::chooseSaveDestination(*questions_, displayName(openProjects_[size_t(*index)]));
    if (!destination)
        return;
    // The panel ran modally: look the project up again rather than trust the old index.
    if (const std::optional<int> current = projectIndex(projectID))
        saveProject(*current, *destination);
}

bool ProjectStore::saveProject(int index, const SaveDestination& destination)
{
    if (index < 0 || size_t(index) >= openProjects_.size())
        return false;
    const QUuid projectID = openProjects_[size_t(index)].id;
    // Unfinished work on the canvas belongs in the file.
    announceProjectChange(projectID);
    const std::optional<int> found = projectIndex(projectID);
    if (!found)
        return false;
    index = *found;

    const bool isImage = destination.format != SaveFormat::project;
    const qsizetype layerCount = qsizetype(openProjects_[size_t(index)].layers.size());
    if (isImage && layerCount >= 2 && !ProjectPanelService::confirmFlattenedImageSave(*questions_, int(layerCount))) {
        setSaveOutcome(QStringLiteral("Save cancelled"));
        return false;
    }
    // Nothing is asked from here on. Flattening and encoding a large image (HEIC above all), or
    // making the bytes a large edit left to make, takes seconds.
    const BusyCursor busy;
    const PaintProject& project = openProjects_[size_t(index)];
    const Status written = isImage
        ? ProjectImageExportService::save(project, destination.url, destination.format, &pixels())
        : ProjectFileService::save(project, destination.url, &pixels());
    if (!written) {
        setSaveOutcome(QStringLiteral("Save failed: ") + written.error(), StatusKind::failure);
        return false;
    }
    if (!isImage)
        rememberRecent(destination.url);

    PaintProject saved = openProjects_[size_t(index)];
    saved.fileURL = destination.url;
    saved.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(index, std::move(saved));
    // A flattened image does not hold the layers: the project stays unsaved (the package
    // fingerprint it may have had still describes its content), so closing it still asks.
    if (!(isImage && layerCount >= 2))
        recordSavedFingerprint(projectID);
    setSaveOutcome(QStringLiteral("Saved ") + lastPathComponent(destination.url));
    persistAutosavedSession();
    reportUsage(UsageEventData::savedEvent(destination.format), UsageEventData::saved(destination.format));
    return true;
}
