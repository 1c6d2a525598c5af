#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"
#include "models/pixels/PixelCache.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class CopyOnWriteImage;
class LayerRows;

namespace LayerRasterService {

// What an operation that may change a layer's pixels came to: done (the layer holds its new
// pixels), nothing to do (it is as it was), or a failure that says why (it is as it was too). True
// when done.
class EditOutcome {
public:
    static EditOutcome done() { return EditOutcome(true); }
    static EditOutcome nothingToDo() { return EditOutcome(false); }
    EditOutcome(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return done_; }
    // Why it failed; nothing when it was done or there was nothing to do.
    const std::optional<Failure>& failure() const { return failure_; }

    // The layer's bytes do not decode: it keeps them rather than being rewritten from a blank.
    static Failure unreadable();
    // The memory for the layer's new pixels could not be had.
    static Failure outOfMemory();
    // The new pixels were made but could not be compressed.
    static Failure notStored();

private:
    explicit EditOutcome(bool done) : done_(done) {}
    bool done_ = false;
    std::optional<Failure> failure_;
};

// Why the layer's pixels could not be had: its bytes do not decode, or memory ran out (a decode
// says which; a refusal of the bytes is kept, so it costs one decode).
Failure pixelsFailure(PixelCache& cache, const PaintLayer& layer);

// One way to change a layer's pixels, for every operation: it costs what it changes and is
// stored as a stroke is. The operation says which rows it writes; only those are copied from the
// layer (decoded from the strips holding them when the layer's pixels are not at hand), and the
// others stay the layer's own, never copied on this thread. A change of many rows (at least 4 MiB
// of them, and a ninth of the layer's rows or more: PixelCache::completedToCompressLater) takes
// every row at once, on several threads, in memory that is ready. Storing compresses the strips of
// the rows taken (a large change is stored at once and compressed in the background, see
// PixelCache::encodeEdit) and brings the levels kept up to date from those rows.
//
// Works at the canvas's pixel size: a layer whose PNG has another size is the layer as the canvas
// draws it, stretched. A failure (the layer's bytes do not decode, memory runs out) stops the
// edit: nothing more is written and nothing is stored, and failure() says why.
class LayerEdit {
public:
    LayerEdit(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight);
    ~LayerEdit();
    LayerEdit(const LayerEdit&) = delete;
    LayerEdit& operator=(const LayerEdit&) = delete;

    const std::optional<Failure>& failure() const { return failure_; }
    QSize size() const { return size_; }

    // The layer's pixels as they were, whole (the pixel cache's decode, shared): for an operation
    // that reads more than the rows it writes. Null once the edit failed.
    const QImage* before();

    // The image to change the rows [first, last) on (cut to the image): those rows hold the
    // layer's pixels, and only they may be changed. Null once the edit failed.
    QImage* rows(int first, int last);
    // The rows the area covers.
    QImage* rows(const QRect& area) { return rows(area.top(), area.bottom() + 1); }
    // The rows under a canvas rectangle, and a pixel around it (a painter's antialiased edges),
    // for drawing in canvas coordinates.
    QImage* rowsUnder(const QRectF& canvasRect);
    // Every row, in memory that is ready: rows [unset.first, unset.second) are left as the memory
    // holds them (the caller writes every pixel of them), the others copied from the layer on
    // several threads. Null once the edit failed.
    QImage* everyRow(std::pair<int, int> unset = {0, 0});
    // What remakeEveryRow made beside the rows as it wrote every row, for store to take with the
    // edit: nothing of it is read again there.
    struct RowsRemade {
        // The levels kept of the layer, made from the new rows.
        std::map<int, QImage> levels;
        // The rows found to differ from the layer's, when every changed row holds valid
        // premultiplied pixels: the store compares none again.
        std::optional<PixelCache::RowsFound> rowsFound;
    };
    // Every row made anew, on several threads, in memory that is ready and was not filled first:
    // row y from the layer's row from(y) by make(before, after, width), which writes every pixel of
    // `after`. Nothing once the edit failed. What it answers holds for the edit as it stands: a
    // change of the rows after it is another edit's (store it without).
    std::optional<RowsRemade> remakeEveryRow(const std::function<int(int y)>& from,
                                             const std::function<void(const QRgb* before, QRgb* after, int width)>& make);

    // The edit becomes an image made whole elsewhere, of the edit's size: every row changes. Its
    // pixels are shared, not copied: the caller does not change them afterwards. False once the
    // edit failed, and for a null image (memory ran out as it was made).
    bool replace(const QImage& image);

    // Stores the edit as the layer's new bytes: done, or why not (the layer then keeps its bytes).
    // An edit that asked for no rows changed nothing: the layer keeps its bytes, with nothing
    // compared or compressed.
    EditOutcome store(PaintLayer& layer, RowsRemade remade = {});

private:
    // The layer's rows the edit copies from; null once the edit failed.
    std::shared_ptr<const LayerRows> source();
    // The image over the layer's rows, no row taken yet; false once the edit failed.
    bool begin();
    // The edit fails: `why`, or, for rows the layer could not give, whichever of the layer's bytes
    // or memory is the reason.
    void fail(std::optional<Failure> why = std::nullopt);

    PixelCache& cache_;
    const std::optional<PngData> png_;
    const QSize size_;
    const double canvasWidth_;
    const double canvasHeight_;
    std::optional<QImage> before_;
    std::shared_ptr<const LayerRows> source_;
    std::shared_ptr<CopyOnWriteImage> image_;
    std::optional<Failure> failure_;
};

}
