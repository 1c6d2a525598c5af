#include "services/io/ProjectImageExportService.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "support/TestingHook.h"

#include <QPainter>

namespace ProjectImageExportService {
namespace {

TestingHook<> beforeRendering;

// The layer's own pixels at canvas size, with the project's floating pixels drawn over them
// when they belong to this layer; they then share the layer's opacity. Floating pixels have no
// place of their own: without a pixel selection they are not drawn.
QImage layerWithFloatingPixels(PixelCache& cache, const PaintProject& project, const PaintLayer& layer)
{
    const double width = project.canvasWidth;
    const double height = project.canvasHeight;
    QImage image = LayerRasterService::renderLayer(cache, layer, width, height);
    const auto& floating = project.floatingSelection;
    const auto& selection = project.pixelSelection;
    if (image.isNull() || !floating || floating->layerID != layer.id || !selection)
        return image;
    const std::optional<QImage> pixels = cache.decode(floating->pngData);
    if (!pixels || pixels->isNull())
        return image;
    const QRectF target(selection->x, selection->y, selection->width, selection->height);
    return LayerRasterService::compositedTransformedImage(*pixels, image, width, height, target);
}

}

QImage render(const PaintProject& project, bool fillsTransparentPixelsWithWhite, PixelCache* pixels)
{
    beforeRendering();
    // Without the caller's cache each layer is decoded for this image alone and let go.
    PixelCache passing(PixelCache::Limits{.decodedBytes = 0});
    PixelCache& cache = pixels ? *pixels : passing;
    const double width = project.canvasWidth;
    const double height = project.canvasHeight;
    QImage canvas = LayerRasterService::transparentImage(width, height);
    if (canvas.isNull())
        return canvas;
    if (fillsTransparentPixelsWithWhite)
        canvas.fill(Qt::white);
    const QRectF whole(0, 0, width, height);
    LayerRasterService::draw(canvas, width, height, [&](QPainter& painter) {
        for (const PaintLayer& layer : project.layers) {
            if (!layer.isVisible)
                continue;
            // A layer without pixels of its own or floating over it adds nothing; drawing its
            // blank canvas-size bitmap would cost a gigabyte a layer on the largest canvases.
            const bool floatsHere = project.floatingSelection && project.pixelSelection
                && project.floatingSelection->layerID == layer.id;
            if (!layer.bitmapPNGData && !floatsHere)
                continue;
            const QImage image = layerWithFloatingPixels(cache, project, layer);
            if (image.isNull())
                continue;
            painter.setOpacity(LayerRasterService::detail::fraction(layer.opacity));
            painter.drawImage(whole, image);
        }
    });
    return canvas;
}

namespace Testing {

void setBeforeRendering(std::function<void()> hook) { beforeRendering.set(std::move(hook)); }

}

}
