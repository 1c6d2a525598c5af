/*
 * Serves a layer's pixels by row from one of three sources: an image in memory, a single row of
 * zeros, or PNG strips decoded on request. The static factories check their input and return null
 * for what they cannot serve. Strip rows start out decoding each request and switch over once,
 * when hold publishes a decoded image through an atomic pointer. Readers load that pointer without
 * the mutex, which only orders competing calls of hold.
 */
#include "models/pixels/LayerRows.h"

#include "models/png/PngStripDecoder.h"

#include <cstring>
#include <optional>

namespace {

class ImageLayerRows final : public LayerRows {
public:
    explicit ImageLayerRows(const QImage& image) : LayerRows(image.size()), image_(image) {}

    bool copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const override
    {
        const size_t rowBytes = size_t(image_.width()) * 4;
        // Writes width × 4 bytes per row, so any padding up to bytesPerLine in out keeps its old
        // contents.
        for (int y = first; y < last; ++y)
            std::memcpy(out + bytesPerLine * (y - first), image_.constScanLine(y), rowBytes);
        return true;
    }
    const uchar* heldRow(int y) const override { return image_.constScanLine(y); }
    bool holdsEveryRow() const override { return true; }
    QImage wholeImage() const override { return image_; }

private:
    const QImage image_;
};

class TransparentLayerRows final : public LayerRows {
public:
    explicit TransparentLayerRows(QSize size) : LayerRows(size), row_(size_t(size.width()) * 4, uchar(0)) {}

    bool copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const override
    {
        for (int y = first; y < last; ++y)
            std::memset(out + bytesPerLine * (y - first), 0, row_.size());
        return true;
    }
    // One row of zeros answers for every y, so the memory held does not grow with the layer's
    // height.
    const uchar* heldRow(int) const override { return row_.data(); }
    bool holdsEveryRow() const override { return true; }

private:
    const std::vector<uchar> row_;
};

}

std::shared_ptr<const LayerRows> LayerRows::ofImage(const QImage& image)
{
    // The rows are later copied byte for byte with no conversion, so any other pixel format has to
    // be turned away here.
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    return std::make_shared<ImageLayerRows>(image);
}

std::shared_ptr<const LayerRows> LayerRows::transparent(QSize size)
{
    if (size.isEmpty())
        return nullptr;
    return std::make_shared<TransparentLayerRows>(size);
}

std::shared_ptr<PngStripRows> PngStripRows::of(const PngData& png)
{
    std::optional<PngStripLayout::Layout> layout = PngStripLayout::read(png);
    // rowsPerStrip becomes the run length callers step by, so zero or less must not get through.
    if (!layout || layout->width <= 0 || layout->height <= 0 || layout->rowsPerStrip <= 0)
        return nullptr;
    return std::make_shared<PngStripRows>(png, std::move(*layout));
}

PngStripRows::PngStripRows(const PngData& png, PngStripLayout::Layout layout)
    : LayerRows(QSize(layout.width, layout.height)), png_(png), layout_(std::move(layout))
{
}

PngStripRows::~PngStripRows() = default;

void PngStripRows::hold(const QImage& decoded)
{
    if (decoded.size() != size() || decoded.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    std::lock_guard lock(mutex_);
    // The first image stays: replacing it would free rows that heldRow has already handed out.
    if (image_)
        return;
    image_ = std::make_unique<const QImage>(decoded);
    // Stored only after the image is built; the release pairs with the acquire loads, so a reader
    // that sees the pointer sees the finished image too.
    held_.store(image_.get(), std::memory_order_release);
}

bool PngStripRows::copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const
{
    if (const QImage* image = held_.load(std::memory_order_acquire)) {
        const size_t rowBytes = size_t(image->width()) * 4;
        for (int y = first; y < last; ++y)
            std::memcpy(out + bytesPerLine * (y - first), image->constScanLine(y), rowBytes);
        return true;
    }
    // Decodes without the mutex; an image handed over meanwhile serves later calls only.
    return PngStripDecoder::decodeRows(png_, layout_, first, last, out, size_t(bytesPerLine));
}

const uchar* PngStripRows::heldRow(int y) const
{
    const QImage* image = held_.load(std::memory_order_acquire);
    return image ? image->constScanLine(y) : nullptr;
}

int PngStripRows::rowsPerRun() const { return holdsEveryRow() ? 1 : layout_.rowsPerStrip; }

QImage PngStripRows::wholeImage() const
{
    const QImage* image = held_.load(std::memory_order_acquire);
    return image ? *image : QImage();
}
