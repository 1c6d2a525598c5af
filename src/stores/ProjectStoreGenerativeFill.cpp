#include "stores/ProjectStore.h"

#include "models/CanvasLimits.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterFoundation.h"
#include "raster/LayerRasterGenerativeFill.h"
#include "services/online/OpenAIImageEditService.h"
#include "services/online/OpenAIKeychainService.h"
#include "services/io/ImageFileReader.h"
#include "services/io/ProjectImageExportService.h"
#include "stores/GenerativeFillError.h"
#include "stores/GenerativeFillInput.h"
#include "support/ProjectChangeGate.h"

#include <QDateTime>
#include <QPromise>

#include <memory>

namespace {

QFuture<Status> finished(Status status) { return QtFuture::makeReadyFuture(std::move(status)); }

QRectF alignedSelectionRect(const PixelSelection& selection, double canvasWidth, double canvasHeight)
{
    return LayerRasterService::pixelAlignedRect(QRectF(selection.x, selection.y, selection.width, selection.height),
                                                canvasWidth, canvasHeight);
}

// The image and mask for the service, built from the active project; nothing when there is no
// selection to fill or a picture cannot be made.
std::optional<GenerativeFillInput> makeGenerativeFillInput(const ProjectStore& store,
                                                           const GenerativeFillRequest& request)
{
    const std::optional<int> index = store.activeIndex();
    if (!index)
        return std::nullopt;
    const PaintProject project = store.openProjects()[size_t(*index)];
    const std::optional<PixelSelection> selection = store.activeSelection(project);
    if (!selection)
        return std::nullopt;
    const PaintLayer* layer = project.layer(project.selectedLayerID);
    if (!layer)
        return std::nullopt;

    const double width = project.canvasWidth;
    const double height = project.canvasHeight;
    if (alignedSelectionRect(*selection, width, height).isEmpty())
        return std::nullopt;
    const QImage flattened = ProjectImageExportService::render(project, request.providesCanvasContext, &store.pixels());
    if (flattened.isNull())
        return std::nullopt;

    std::optional<PngData> image;
    std::optional<PngData> mask;
    if (request.providesCanvasContext) {
        image = LayerRasterService::pngData(store.pixels(), LayerRasterService::resizedCopy(flattened, width, height));
        mask = LayerRasterService::fullCanvasGenerativeEditMaskPNGData(store.pixels(), *selection, width, height);
    } else {
        const std::optional<QImage> cut = LayerRasterService::croppedPixels(flattened, width, height, *selection);
        if (cut)
            image = LayerRasterService::pngData(store.pixels(), *cut);
        mask = LayerRasterService::generativeEditMaskPNGData(store.pixels(), *selection, width, height);
    }
    if (!image || !mask)
        return std::nullopt;
    return GenerativeFillInput{project.id, layer->id, *selection, *image, *mask, request.providesCanvasContext};
}

}

bool ProjectStore::canGenerativeFill() const
{
    const std::optional<int> index = activeIndex();
    return index && activeSelection(openProjects_[size_t(*index)]).has_value();
}

QFuture<Status> ProjectStore::performGenerativeFill(const GenerativeFillRequest& request)
{
    // The key comes first: without one there is nothing to tell about the selection.
    const std::optional<QString> apiKey = OpenAIKeychainService::loadAPIKey(*apiKeys_);
    if (!apiKey || apiKey->trimmed().isEmpty())
        return finished(Failure{GenerativeFillError::missingAPIKey()});
    const std::optional<GenerativeFillInput> input = makeGenerativeFillInput(*this, request);
    if (!input)
        return finished(Failure{GenerativeFillError::noSelection()});
    // Asked before paying for a request whose answer could not be placed.
    const PaintLayer* layer = openProjects_[size_t(*activeIndex())].layer(input->layerID);
    if (layer && layer->isLocked)
        return finished(Failure{GenerativeFillError::layerLocked()});

    setStatusMessage(QStringLiteral("Generating fill..."));
    const QString key = *apiKey;
    return OpenAIImageEditService::editImage(key, request, input->imagePNGData.bytes(), input->maskPNGData.bytes())
        .then(this,
              [this, input = *input, request, key](const Result<QByteArray>& reply) {
                  // The answer is placed once nothing holds back what changes a project: an
                  // effect running meanwhile lands first, and the answer goes on its result.
                  auto placed = std::make_shared<QPromise<Status>>();
                  placed->start();
                  QFuture<Status> outcome = placed->future();
                  ProjectChangeGate::deliver(this, [this, placed, input, request, key, reply] {
                      const Status status = applyGenerativeFill(input, request, reply);
                      placed->addResult(status.ok() ? status : failGenerativeFill(status.error(), key));
                      placed->finish();
                  });
                  return outcome;
              })
        .unwrap()
        .onCanceled(this, [this, key] {
            return failGenerativeFill(OpenAIImageEditError::invalidResponse(), key);
        });
}

Status ProjectStore::failGenerativeFill(const QString& description, const QString& apiKey)
{
    // The client masks the key in the service's messages already; this keeps any other road
    // from showing it in the status line or handing it to the caller.
    QString shown = description;
    if (!apiKey.isEmpty())
        shown.replace(apiKey, QStringLiteral("[redacted]"));
    setStatusMessage(GenerativeFillError::failedStatus(shown), StatusKind::failure);
    return Failure{shown};
}

Status ProjectStore::applyGenerativeFill(const GenerativeFillInput& input, const GenerativeFillRequest& request,
                                         const Result<QByteArray>& reply)
{
    if (!reply.ok())
        return reply.failure();
    // The service answers in the format the request asked for, PNG today; whatever image it
    // sends is read as a dropped file would be, within the same size limits.
    const Result<QImage> returned = ImageFileReader::decodeImage(*reply);
    if (!returned.ok()) {
        const bool unreadable = returned.error() == ImageFileReader::unreadableDescription();
        return Failure{unreadable ? GenerativeFillError::invalidGeneratedImage() : returned.error()};
    }

    // The user may have switched tabs, resized or closed projects meanwhile: the answer goes to
    // the project and layer the fill started from, by id, on the canvas as it is now.
    if (!projectIndex(input.projectID))
        return Failure{GenerativeFillError::projectChanged()};
    announceProjectChange(input.projectID);
    const std::optional<int> index = projectIndex(input.projectID);
    if (!index)
        return Failure{GenerativeFillError::projectChanged()};
    PaintProject project = openProjects_[size_t(*index)];
    PaintLayer* const layer = project.layer(input.layerID);
    if (!layer)
        return Failure{GenerativeFillError::projectChanged()};
    if (layer->isLocked)
        return Failure{GenerativeFillError::layerLocked()};

    const double width = project.canvasWidth;
    const double height = project.canvasHeight;
    if (alignedSelectionRect(input.selection, width, height).isEmpty())
        return Failure{GenerativeFillError::applyFailed()};
    QImage image = *returned;
    if (input.usesFullCanvasContext) {
        // The whole canvas was sent: an answer of another size (the service picks its own
        // sizes) is the same picture at another scale, so it is brought to the canvas first
        // and the selection's rectangle is cut where the selection lies.
        const QSize canvasPixels(int(CanvasLimits::pixelSide(width)), int(CanvasLimits::pixelSide(height)));
        if (image.size() != canvasPixels)
            image = LayerRasterService::resizedCopy(image, width, height);
        const std::optional<QImage> cut = LayerRasterService::croppedPixels(image, width, height, input.selection);
        if (!cut)
            return Failure{GenerativeFillError::applyFailed()};
        image = *cut;
    }
    // Worked on a copy: a failure leaves the layer and the floating pixels as they were.
    const LayerRasterService::EditOutcome applied =
        LayerRasterService::applyGeneratedImage(pixels(), image, *layer, width, height, input.selection);
    if (!applied) {
        return Failure{applied.failure() ? GenerativeFillError::applyFailed(applied.failure()->description)
                                         : GenerativeFillError::applyFailed()};
    }

    // The floating pixels were part of the picture sent, so the answer replaces them.
    project.floatingSelection.reset();
    project.pixelSelection = input.selection;
    project.isCanvasSelected = false;
    project.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(*index, std::move(project));
    setActiveProjectID(input.projectID);
    lastRepeatableAction_ = RepeatablePaintActions::GenerativeFill{request};
    setStatusMessage(QStringLiteral("Applied generative fill"));
    recordHistory(input.projectID, QStringLiteral("Generative Fill"), QStringLiteral("sparkles"));
    reportUsage(AppAnalyticsEvent::generativeFillCompleted);
    return Done{};
}
