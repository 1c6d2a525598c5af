#include "services/plugins/PluginEffectService.h"

#include "raster/LayerRasterService.h"
#include "services/plugins/PluginEffectFilters.h"

#include <new>

bool PluginEffectService::apply(PixelCache& pixels, SablecrestPluginEffect effect, PaintLayer& layer, double canvasWidth,
                                double canvasHeight)
{
    try {
        // The layer's own pixels stretched over a transparent canvas; nothing when its PNG
        // does not decode (filtering a blank stand-in would wipe the layer) or the canvas
        // is refused.
        std::optional<QImage> image = LayerRasterService::detail::layerPixels(pixels, layer, canvasWidth, canvasHeight);
        if (!image || image->isNull())
            return false;
        if (image->format() != QImage::Format_ARGB32_Premultiplied)
            *image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The filters keep the size, so the result is already cropped to the canvas.
        return LayerRasterService::detail::storePixels(pixels, layer, PluginEffectFilters::apply(effect, *image));
    } catch (const std::bad_alloc&) {
        return false;
    }
}
