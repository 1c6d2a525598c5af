#include "services/plugins/PluginEffectService.h"

#include "raster/LayerRasterService.h"
#include "services/plugins/PluginEffectFilters.h"

#include <new>

LayerRasterService::EditOutcome PluginEffectService::apply(PixelCache& pixels, SablecrestPluginEffect effect,
                                                          PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    using LayerRasterService::EditOutcome;
    try {
        // The layer's own pixels stretched over a transparent canvas; nothing when its PNG
        // does not decode (filtering a blank stand-in would wipe the layer) or the canvas
        // is refused.
        LayerRasterService::LayerEdit edit(pixels, layer, canvasWidth, canvasHeight);
        const QImage* before = edit.before();
        if (!before)
            return *edit.failure();
        QImage image = *before;
        if (image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The filters keep the size, so the result is already cropped to the canvas. It is
        // written straight into every row of the edit, in memory that is ready (no image of the
        // layer's size is made for it), and stored as an edit's image is, a large one compressed
        // in the background.
        QImage* result = edit.everyRow({0, edit.size().height()});
        if (!result)
            return *edit.failure();
        PluginEffectFilters::apply(effect, image, *result);
        return edit.store(layer);
    } catch (const std::bad_alloc&) {
        return EditOutcome::outOfMemory();
    }
}
