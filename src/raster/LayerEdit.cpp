#include "raster/LayerEdit.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/LayerRows.h"
#include "models/pixels/ImageReduction.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PremultipliedPixels.h"
#include "raster/LayerRasterFoundation.h"
#include "support/ImageRows.h"
#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace LayerRasterService {

Failure EditOutcome::unreadable() { return Failure{QStringLiteral("the layer's pixels could not be read")}; }

Failure EditOutcome::outOfMemory()
{
    return Failure{QStringLiteral("there is not enough memory to change the layer"), FailureKind::outOfMemory};
}

Failure EditOutcome::notStored() { return Failure{QStringLiteral("the layer's new pixels could not be stored")}; }

Failure pixelsFailure(PixelCache& cache, const PaintLayer& layer)
{
    const Result<QImage> decoded = layer.bitmapPNGData ? cache.decodeChecked(*layer.bitmapPNGData) : Result<QImage>(QImage());
    return !decoded && decoded.failure().kind != FailureKind::outOfMemory ? EditOutcome::unreadable()
                                                                         : EditOutcome::outOfMemory();
}

LayerEdit::LayerEdit(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight)
    : cache_(cache)
    , png_(layer.bitmapPNGData)
    , size_(pixelSize(canvasWidth, canvasHeight))
    , canvasWidth_(canvasWidth)
    , canvasHeight_(canvasHeight)
{
}

LayerEdit::~LayerEdit() = default;

void LayerEdit::fail(std::optional<Failure> why)
{
    image_.reset();
    if (failure_)
        return;
    if (!why) {
        // Rows the layer could not give.
        PaintLayer layer;
        layer.bitmapPNGData = png_;
        why = pixelsFailure(cache_, layer);
    }
    failure_ = std::move(why);
}

const QImage* LayerEdit::before()
{
    if (failure_)
        return nullptr;
    if (!before_) {
        std::optional<QImage> pixels;
        try {
            PaintLayer layer;
            layer.bitmapPNGData = png_;
            pixels = detail::layerPixels(cache_, layer, canvasWidth_, canvasHeight_);
        } catch (const std::bad_alloc&) {
            fail(EditOutcome::outOfMemory());
            return nullptr;
        }
        if (!pixels || pixels->size() != size_) {
            fail();
            return nullptr;
        }
        before_ = std::move(pixels);
    }
    return &*before_;
}

std::shared_ptr<const LayerRows> LayerEdit::source()
{
    if (failure_)
        return nullptr;
    if (source_)
        return source_;
    if (size_.isEmpty()) {
        fail(EditOutcome::unreadable());
        return nullptr;
    }
    if (before_) {
        source_ = LayerRows::ofImage(*before_);
    } else if (!png_) {
        source_ = LayerRows::transparent(size_);
    } else if (std::shared_ptr<const LayerRows> rows = cache_.rowsOf(*png_); rows && rows->size() == size_) {
        // The rows asked for are copied as they are asked for; the others are never read here.
        source_ = std::move(rows);
    } else if (const QImage* whole = before()) {
        // Bytes of another size: the layer as the canvas draws it, stretched.
        source_ = LayerRows::ofImage(*whole);
    }
    return source_;
}

bool LayerEdit::begin()
{
    const std::shared_ptr<const LayerRows> rows = source();
    if (!rows)
        return false;
    image_ = CopyOnWriteImage::over(rows);
    if (!image_)
        fail(EditOutcome::outOfMemory());
    return image_ != nullptr;
}

QImage* LayerEdit::everyRow(std::pair<int, int> unset)
{
    if (failure_)
        return nullptr;
    if (!image_ && !begin())
        return nullptr;
    // In the memory the image holds when it is ready (kept from an image of this size), else in a
    // block of its own, the rows copied on several threads: taken one by one, fresh memory would be
    // faulted in page by page.
    if (!image_->isComplete() && !image_->completeInPlace(unset)) {
        std::shared_ptr<CopyOnWriteImage> whole = CopyOnWriteImage::wholeCopy(*image_, unset);
        if (!whole) {
            fail();
            return nullptr;
        }
        image_ = std::move(whole);
    }
    return &image_->paintable();
}

QImage* LayerEdit::rows(int first, int last)
{
    if (failure_)
        return nullptr;
    const int height = size_.height();
    first = std::clamp(first, 0, height);
    last = std::clamp(last, first, height);
    // A change of many rows is made whole at once, by the pixel cache's rule for an edit that is
    // compressed later.
    if (!image_ && PixelCache::completedToCompressLater(last - first, height, qsizetype(size_.width()) * 4))
        return everyRow({0, 0});
    if (!image_ && !begin())
        return nullptr;
    if (first < last && !image_->take(first, last)) {
        fail();
        return nullptr;
    }
    return &image_->paintable();
}

QImage* LayerEdit::rowsUnder(const QRectF& canvasRect)
{
    const double scale = canvasHeight_ > 0 ? size_.height() / canvasHeight_ : 1.0;
    const QRectF r = canvasRect.normalized();
    const double height = size_.height();
    double top = std::floor(r.top() * scale) - 1;
    double bottom = std::ceil(r.bottom() * scale) + 1;
    if (!std::isfinite(top) || !std::isfinite(bottom)) {
        top = 0;
        bottom = height;
    }
    return rows(int(std::clamp(top, 0.0, height)), int(std::clamp(bottom, 0.0, height)));
}

std::optional<LayerEdit::RowsRemade> LayerEdit::remakeEveryRow(
    const std::function<int(int y)>& from, const std::function<void(const QRgb* before, QRgb* after, int width)>& make)
{
    // Every row of the layer is read: it is decoded whole (on several threads) if it is not at hand.
    const QImage* was = before();
    if (!was)
        return std::nullopt;
    const int height = size_.height();
    QImage* image = everyRow({0, height});
    if (!image)
        return std::nullopt;
    const ImageRows out(*image);
    const int width = size_.width();
    // The levels kept of the layer are made as well, each of their rows once the block of rows
    // under it is written and still at hand, rather than read back whole when the edit is stored:
    // the finest from the rows, each coarser one from the rows of the one before. Without memory
    // for a level, it and the coarser ones are brought up to date when the edit is stored, as for
    // any edit; without any, rows go one at a time.
    std::vector<int> shifts = png_ ? cache_.levelsKept(*png_) : std::vector<int>();
    std::vector<QImage> levels;
    for (const int shift : shifts) {
        const QSize levelSize = ImageReduction::levelSize(size_, shift);
        QImage level = LargeImageAllocation::premultipliedImage(levelSize.width(), levelSize.height());
        if (level.isNull())
            break;
        levels.push_back(std::move(level));
    }
    shifts.resize(levels.size());
    // Taken before the levels are shared, which would detach them.
    const std::vector<ImageRows> levelRows(levels.begin(), levels.end());
    const int coarsest = shifts.empty() ? 0 : shifts.back();
    const QImage& written = *image;
    // Each row is compared with the layer's as it is written, while both are at hand, and looked
    // at for pixels that are not valid premultiplied data: what the store would otherwise read
    // every row again for.
    std::vector<char> differs(size_t(height), 0);
    std::atomic<bool> valid{true};
    RowsRemade remade;
    try {
        ParallelStrips::runBands(((height - 1) >> coarsest) + 1, std::max(1, 32 >> coarsest), [&](int first, int last) {
            std::vector<ImageReduction::RowHalving> halvings;
            for (size_t i = 0; i < shifts.size(); ++i)
                halvings.emplace_back(i == 0 ? written : levels[i - 1], shifts[i] - (i == 0 ? 0 : shifts[i - 1]));
            for (int block = first; block < last; ++block) {
                for (int y = block << coarsest, end = std::min(height, (block + 1) << coarsest); y < end; ++y) {
                    QRgb* row = out.row(y);
                    make(reinterpret_cast<const QRgb*>(was->constScanLine(from(y))), row, width);
                    if (std::memcmp(row, was->constScanLine(y), size_t(width) * 4) != 0) {
                        differs[size_t(y)] = 1;
                        if (!PremultipliedPixels::isValid(row, width))
                            valid.store(false, std::memory_order_relaxed);
                    }
                }
                for (size_t i = 0; i < shifts.size(); ++i) {
                    const int rows = coarsest - shifts[i];
                    for (int r = block << rows, end = std::min(levels[i].height(), (block + 1) << rows); r < end; ++r)
                        halvings[i].row(r, levelRows[i].row<std::uint32_t>(r));
                }
            }
        });
        for (size_t i = 0; i < shifts.size(); ++i)
            remade.levels.emplace(shifts[i], levels[i]);
        if (valid.load()) {
            PixelCache::RowsFound found{*was, {}};
            for (int y = 0; y < height; ++y) {
                if (!differs[size_t(y)])
                    continue;
                if (!found.differing.empty() && found.differing.back().second == y)
                    found.differing.back().second = y + 1;
                else
                    found.differing.emplace_back(y, y + 1);
            }
            remade.rowsFound = std::move(found);
        }
    } catch (const std::bad_alloc&) {
        fail(EditOutcome::outOfMemory());
        return std::nullopt;
    }
    return remade;
}

bool LayerEdit::replace(const QImage& image)
{
    if (failure_)
        return false;
    if (image.isNull() || image.size() != size_) {
        fail(image.isNull() ? EditOutcome::outOfMemory() : EditOutcome::notStored());
        return false;
    }
    image_ = CopyOnWriteImage::whole(detail::premultiplied(image));
    if (!image_)
        fail(EditOutcome::outOfMemory());
    return image_ != nullptr;
}

EditOutcome LayerEdit::store(PaintLayer& layer, RowsRemade remade)
{
    if (failure_)
        return *failure_;
    if (!image_)
        return EditOutcome::done(); // no row asked for: the layer is as it was
    // Rows painted through a shared image went to a copy of them: storing the edit's own rows would
    // report a change that was never made.
    if (!image_->paintsItsOwnMemory()) {
        fail(EditOutcome::notStored());
        return *failure_;
    }
    std::optional<PngData> png;
    try {
        if (png_) {
            if (!remade.levels.empty())
                image_->keepLevels(std::move(remade.levels));
            if (std::optional<PixelCache::EditEncoding> encoded
                = cache_.encodeEdit(image_, *png_, remade.rowsFound ? &*remade.rowsFound : nullptr))
                png = std::move(encoded->png);
        } else {
            // A layer without pixels has no strips to keep: the whole image is compressed, in the
            // background when it is large, as a large edit of a layer with pixels is.
            image_->endEdit();
            if (!image_->complete(CopyOnWriteImage::Completion::atOnce)) {
                fail(EditOutcome::outOfMemory());
                return *failure_;
            }
            const QImage& made = image_->image();
            png = cache_.encodeNewLayer(made);
        }
    } catch (const std::bad_alloc&) {
        png.reset();
    }
    if (!png) {
        fail(EditOutcome::notStored());
        return *failure_;
    }
    // A command of the whole layer is often followed by another (an invert, a flip): the memory
    // the next one writes is made ready meanwhile, as it would otherwise be faulted in as written.
    if (image_->isComplete() && !image_->paintable().isNull())
        LargeImageAllocation::makeReady(cache_.imagesAnEditMakes(*png, size_, size_.height()));
    layer.bitmapPNGData = std::move(*png);
    image_.reset();
    return EditOutcome::done();
}

}
