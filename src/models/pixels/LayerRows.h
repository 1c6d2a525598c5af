#pragma once

#include "models/png/PngData.h"
#include "models/png/PngStripLayout.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The pixels of a layer at full size (premultiplied ARGB32) as rows, for work that needs some
// rows of a layer and not its whole image: an edit copies the rows it paints on, a repaint reads
// the rows it shows. Immutable, and safe to read from any thread.
class LayerRows {
public:
    explicit LayerRows(QSize size) : size_(size) {}
    virtual ~LayerRows() = default;
    LayerRows(const LayerRows&) = delete;
    LayerRows& operator=(const LayerRows&) = delete;

    QSize size() const { return size_; }

    // Rows [first, last) copied to `out` (row `first`), bytesPerLine apart. False when they
    // cannot be had (damaged bytes, no memory).
    virtual bool copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const = 0;
    // Row y where it is held in memory, valid for as long as this object lives; null where rows
    // are made only as they are asked for.
    virtual const uchar* heldRow(int y) const = 0;
    // Rows are best asked for in runs of this many, from a multiple of it: each run costs as much
    // to make as any part of it.
    virtual int rowsPerRun() const { return 1; }
    // Whether heldRow answers every row.
    virtual bool holdsEveryRow() const = 0;
    // The rows as one image when they are held as one; null otherwise.
    virtual QImage wholeImage() const { return QImage(); }

    // Rows of an image held whole (premultiplied ARGB32, shared, never changed).
    static std::shared_ptr<const LayerRows> ofImage(const QImage& image);
    // Rows of a layer without pixels: transparent.
    static std::shared_ptr<const LayerRows> transparent(QSize size);

private:
    const QSize size_;
};

// Rows of a PNG in our encoder's strip layout, each run decoded from the strips that hold it when
// asked for, until the whole image decoded elsewhere is handed over (hold): rows are read from it
// from then on.
class PngStripRows final : public LayerRows {
public:
    // Null for bytes of any other layout.
    static std::shared_ptr<PngStripRows> of(const PngData& png);
    PngStripRows(const PngData& png, PngStripLayout::Layout layout);
    ~PngStripRows() override;

    // The PNG's decoded image (premultiplied ARGB32, of the PNG's size); kept from now on.
    void hold(const QImage& decoded);

    bool copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const override;
    const uchar* heldRow(int y) const override;
    int rowsPerRun() const override;
    bool holdsEveryRow() const override { return held_.load(std::memory_order_acquire) != nullptr; }
    QImage wholeImage() const override;

private:
    const PngData png_;
    const PngStripLayout::Layout layout_;
    std::mutex mutex_;
    std::unique_ptr<const QImage> image_;
    std::atomic<const QImage*> held_{nullptr};
};
