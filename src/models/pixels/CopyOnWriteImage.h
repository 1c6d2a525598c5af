#pragma once

#include "models/pixels/LayerRows.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The image an edit of a layer paints on, made without copying the layer: a row is copied from
// the layer's rows (its source) the first time the edit takes it, and rows never taken cost no
// memory (or, in memory an earlier image of its size left kept, none beyond it); they read as the
// source's. Completing it takes every row, after which it is an ordinary image of the edited
// layer.
//
// Threads: the edit takes and paints rows on one thread; once the edit is over (its image is
// not painted again), the rows it did not take may be taken on others while any thread reads.
// Rows are taken on several threads at once, each row once. Once the edit is over and every row
// is taken the source is let go: an image made from an edit still being completed holds on to no
// earlier image.
class CopyOnWriteImage final : public LayerRows {
public:
    // An image of source's size that has taken no row yet; null when its memory cannot be had.
    static std::shared_ptr<CopyOnWriteImage> over(std::shared_ptr<const LayerRows> source);
    // An image made whole elsewhere (premultiplied ARGB32), every row taken: an edit that
    // replaces the whole layer. Its pixels are the given image's, shared (a decode the pixel
    // cache keeps, say), so it is shown and stored as it is but never painted: its paintable()
    // is null, and wholeCopy() makes one to paint on.
    static std::shared_ptr<CopyOnWriteImage> whole(const QImage& image);
    // The image made whole at once, in memory of its own that is ready, several runs of rows at a
    // time on several threads: for an edit about to paint every row (taking them one by one would
    // fault the memory in page by page). Null when the memory or the rows cannot be had. The rows
    // [unset.first, unset.second) are left as the memory holds them, for a caller that writes
    // every pixel of them at once.
    static std::shared_ptr<CopyOnWriteImage> wholeCopy(const CopyOnWriteImage& image,
                                                       std::pair<int, int> unset = {0, 0});
    // As wholeCopy, in this image's own memory, when that is ready (see over()) and no row is
    // taken yet; false, with nothing done, otherwise. Spares taking a second block of the image's
    // size, which would be fresh memory faulted in page by page.
    bool completeInPlace(std::pair<int, int> unset);
    ~CopyOnWriteImage() override;

    // Rows are taken in runs that start and end on multiples of `rows` (a power of two; 1 by
    // default), and the rows taken so far are made so: a level of the image `log2(rows)`
    // halvings down then reads, for each of its rows, either taken rows only or none.
    bool setRowAlignment(int rows);
    int rowAlignment() const { return alignment_; }

    // Takes the rows [first, last) (cut to the image) not taken yet, copying them from the
    // source. False when the source could not give them (the rows stay not taken).
    bool take(int first, int last);
    enum class Completion {
        // A short run of rows at a time on the calling thread, for work in the background.
        inRuns,
        // On several threads at once, for a thread that waits for the whole image.
        atOnce,
    };
    // Takes every row. Any thread may take rows meanwhile. In runs, `stop` is asked between two:
    // true ends the completion there, answering false.
    bool complete(Completion how = Completion::inRuns, bool (*stop)() = nullptr);
    bool isComplete() const { return takenCount_.load(std::memory_order_acquire) == size().height(); }
    // Its memory was mapped already when it was made (see over()): taking every row costs no page
    // faults.
    bool hasReadyMemory() const { return readyMemory_; }
    bool isTaken(int y) const { return taken_[size_t(y)].load(std::memory_order_acquire) == taken; }
    // The rows taken, as runs [first, last) in order.
    std::vector<std::pair<int, int>> takenRows() const;
    // Copies the rows [first, last) of `base` (of the image's size) over the taken rows among
    // them: an edit that draws its whole change again goes back to the layer as it was there.
    // False when base could not give them (the rows then hold what they held, partly put back),
    // and for an image made whole elsewhere, whose pixels are not its own. Only while the edit
    // lasts.
    bool restore(int first, int last, const LayerRows& base);
    // The edit is over: its image is not painted or restored again, and once every row is taken
    // the source is let go. Until then it is kept, even with every row taken.
    void endEdit();

    // Levels of the image (ImageReduction's halvings, as many times as the key), made while every
    // row was and handed along for whoever keeps the image's levels, instead of reducing its rows
    // again. Set by the edit's thread once no row is written any more; a null image for any other
    // level.
    void keepLevels(std::map<int, QImage> levels);
    QImage keptLevel(int level) const;

    // The image to paint on, for the edit's thread: the same pixels, through a wrapper that never
    // copies them. Paint only on taken rows. Null for an image made whole elsewhere (whole()).
    // Never share it while painting: a QImage that shares its pixels copies them on its first
    // write, and the painting then goes to that copy instead of this image.
    QImage& paintable() { return paintable_; }
    // Whether everything painted on paintable() is this image's: false once it was painted on while
    // shared, and so copied away from this image's memory.
    bool paintsItsOwnMemory() const { return paintable_.isNull() || paintable_.constBits() == bits_; }
    // The image, shared: once complete, it is the edited layer's image.
    const QImage& image() const { return image_; }
    // The rows the edit started from; null once the edit is over and every row is taken.
    std::shared_ptr<const LayerRows> source() const;

    // LayerRows: a taken row is the image's, any other the source's.
    bool copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const override;
    const uchar* heldRow(int y) const override;
    bool holdsEveryRow() const override;
    void pin(Pins& pins) const override;
    QImage wholeImage() const override { return isComplete() ? image_ : QImage(); }

private:
    // What a row's state is: its memory not written yet, being copied from the source by one
    // thread (the others wait for it), or the image's own.
    static constexpr unsigned char notTaken = 0;
    static constexpr unsigned char beingCopied = 1;
    static constexpr unsigned char taken = 2;

    CopyOnWriteImage(QImage image, std::shared_ptr<const LayerRows> source, bool paintable = true);
    // The image holding every row already: those of `image` (not copied).
    static std::shared_ptr<CopyOnWriteImage> holdingEveryRow(const QImage& image, bool paintable);

    const QImage image_;
    // The image's memory is mapped already (given back by an image of the same size).
    bool readyMemory_ = false;
    QImage paintable_;
    uchar* const bits_;
    const qsizetype bytesPerLine_;
    // The source, read and let go under a lock of its own, held for nothing else (it may be taken
    // with mutex_ held, never the other way round); not a std::atomic<std::shared_ptr>, whose
    // load in libstdc++ 12 releases its inner lock without ordering its read of the pointer.
    mutable std::mutex sourceMutex_;
    std::shared_ptr<const LayerRows> source_;
    void letSourceGo();
    std::unique_ptr<std::atomic<unsigned char>[]> taken_;
    std::atomic<int> takenCount_{0};
    int alignment_ = 1;
    bool editOver_ = false; // under mutex_
    std::map<int, QImage> keptLevels_; // under mutex_
    mutable std::mutex mutex_;
    std::condition_variable changed_; // a row copied, or given up
};
