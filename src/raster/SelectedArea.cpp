#include "raster/SelectedArea.h"

#include "raster/LayerRasterFoundation.h"
#include "support/ParallelStrips.h"

#include <atomic>
#include <cstdint>

namespace LayerRasterService {

namespace {

// Whether every pixel of a premultiplied mask is opaque, looked at on several threads: the first
// pixel that is not ends the looking, so a mask with a hole near its top costs next to nothing.
bool opaqueEverywhere(const QImage& mask)
{
    if (mask.isNull() || mask.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    std::atomic<bool> holed{false};
    const int width = mask.width();
    ParallelStrips::runBands(mask.height(), 64, [&](int first, int last) {
        for (int y = first; y < last && !holed.load(std::memory_order_relaxed); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y));
            std::uint32_t alpha = 0xff000000u;
            for (int x = 0; x < width; ++x)
                alpha &= row[x];
            if (alpha != 0xff000000u)
                holed.store(true, std::memory_order_relaxed);
        }
    });
    return !holed.load();
}

}

SelectedArea SelectedArea::of(PixelCache& cache, const std::optional<PixelSelection>& selection, double canvasWidth,
                              double canvasHeight)
{
    SelectedArea area;
    area.work_ = detail::workRect(selection, canvasWidth, canvasHeight);
    if (area.isEmpty())
        return area;
    if (selection)
        area.mask_ = detail::placedSelectionMask(cache, *selection, area.work_);
    if (!area.work_.contains(QRectF(0, 0, canvasWidth, canvasHeight)))
        return area;
    // A mask is looked at only over the whole canvas, where fully selecting every pixel makes the
    // selection the layer itself.
    if (area.mask_ && !opaqueEverywhere(*area.mask_))
        return area;
    area.mask_.reset();
    area.wholeLayer_ = true;
    return area;
}

bool SelectedArea::isEmpty() const { return detail::isEmptyRect(work_); }

}
