#include "views/canvas/tools/ColorPickerTool.h"

#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasToolContext.h"

ColorPickerTool::ColorPickerTool(CanvasToolContext& context)
    : context_(context)
{
}

void ColorPickerTool::pickColor(const CanvasToolEvent& event)
{
    const PaintProject* proj = context_.project();
    if (!proj)
        return;
    const QPointF p = context_.clampedCanvasPoint(event.local);
    for (const PaintLayer& layer : proj->layers) {
        if (layer.id != proj->selectedLayerID)
            continue;
        // The layer's stored colour: its opacity and visibility do not count.
        // An unchanged colour is not set again: a drag picks at every move and each setting
        // saves the whole settings record.
        const std::optional<ColorValue> c
            = LayerRasterService::color(context_.pixels(), layer, proj->canvasWidth, proj->canvasHeight,
                                        CanvasPoint{p.x(), p.y()});
        if (c && !(*c == context_.settings().primaryColor()))
            context_.pickPrimaryColor(*c);
        return;
    }
}
