#pragma once

#include "models/Result.h"
#include "models/pixels/MaskOutlineTracing.h"
#include "models/png/PngData.h"
#include "support/MachineMemory.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class BackgroundImages;
class CopyOnWriteImage;
class DecodedImages;
class LayerRows;
class MachineBudget;
class MaskOutlines;
class PendingCompressions;
class ReducedCopies;
namespace PngCodec {
struct Encoding;
}
namespace PngEncoder {
struct Basis;
struct StripIndex;
}

// The one owner of decoded pixels. The PNG codec keeps nothing; everything worth keeping
// between two uses of a layer's pixels is kept here, by rules that are all here. The
// application makes one (main hands it to the store, and the views take it from the store);
// each test makes its own.
//
// What it keeps, and why:
// - Decoded images, keyed by the PngData value's identity (its buffer, see PngData), so the
//   same bytes are decoded once, and bytes just encoded here decode for free. An image is
//   handed out as an implicitly shared QImage: a caller that paints into it detaches its own
//   copy, and the kept pixels never change.
// - With the images our encoder made, the encoding's strip index, so that an edit of the image
//   compresses only the strips of the rows it changed (encode with a basis).
// - What a view shows (`show`: the visible layers of the project a canvas shows, the layer
//   being edited, the floating pixels) stays whatever the budget, for as long as it is shown:
//   a repaint never decodes a layer again. An edit's PNG is shown in its basis's place at once.
// - The PNG an edit started from is an older snapshot: of those only the latest stays (an
//   undo shows its step at once) unless it is still shown; one looked up again is current
//   again.
// - A full-size image decoded only to make smaller copies (a level a canvas below full size
//   reads, a thumbnail, or a check that the bytes decode, as on opening a project) goes as soon
//   as every level a view shows of it is made, unless a view shows it at full size or someone
//   asked for it at full size meanwhile: a project of many layers shown zoomed out holds its
//   levels and the selected layer's pixels, not every layer at full size. Keeping them would
//   spare a decode only at a zoom to full size or on selecting another layer to edit, for
//   several times the memory the shown levels take.
// - Everything else (another tab's layers, history steps looked at, masks) stays within a
//   budget of decoded bytes, least recently used out first. The budget follows the machine's
//   memory as the cache grows (MachineBudget), read again as it grows, not on every call.
// - Reduced copies of each PNG (ReducedCopies): the levels of halvings a canvas below full size
//   reads and thumbnails are made from, made once, and for an edit made from the copy before it
//   by reducing again only the rows it changed. The levels a view shows stay while shown; the
//   rest within a share of the budget, and their bytes count against the decoded images'. A
//   level of bytes nothing holds is made while they are decoded, band by band, without the whole
//   image unless a view shows it whole.
// - Of the older snapshots, the pixels each edit changed in the level a view showed, so that a
//   jump back to any step of a history makes the step's level from the one shown now.
// - The last few values that large edits stored or began from, by weak reference (nothing of
//   them is held for it): a large edit whose pixels are those of one of them still at hand is
//   that value (an invert or a flip given twice, a command and its reverse), with no bytes to
//   make and no image to hold for them.
// - The traced outlines of selection masks (MaskOutlines), as the marching ants redraw them many
//   times a second.
// - Why damaged bytes were refused, so damaged pixels cost one decode, not one per paint. A
//   decode that ran out of memory says nothing about the bytes and is not kept: the next one
//   tries again.
// Every function is safe to call from any thread. Each part that keeps pixels (decoded images,
// reduced copies, mask outlines) has its own lock, and none is taken while another is held:
// PixelCachePartLock says how. The background jobs' queue (BackgroundImages) runs a job with its
// own lock released, and no part calls into it or into an image's own lock with its lock held.
// The bytes of large edits are made later by PendingCompressions, which counts the images they
// hold against the decoded images' budget; nothing here waits for a thread of the background.
class PixelCache {
public:
    struct Limits {
        // Decoded bytes kept beyond what is shown; by default what the machine can spare
        // (MachineBudget).
        std::optional<qint64> decodedBytes;
        // PNG values with reduced copies not shown.
        int reducedCopies = 128;
        // Bytes of reduced copies kept beyond what is shown; by default a share of the machine's
        // budget.
        std::optional<qint64> reducedBytes = std::nullopt;
        // How the machine's memory is read for the budgets that follow it (MachineBudget).
        std::function<std::optional<MachineMemory::Figures>()> machineMemory = MachineMemory::now;
    };
    PixelCache();
    explicit PixelCache(Limits limits);
    ~PixelCache();
    PixelCache(const PixelCache&) = delete;
    PixelCache& operator=(const PixelCache&) = delete;

    // --- Decoding -----------------------------------------------------------------------------
    // The PNG's pixels, premultiplied, kept for the next call; nothing when the bytes are not a
    // valid PNG, are damaged, or exceed CanvasLimits.
    std::optional<QImage> decode(const PngData& png);
    // As decode, with a user-facing description of why the bytes were refused.
    Result<QImage> decodeChecked(const PngData& png);
    // Why the PNG's pixels cannot be had (as decodeChecked), or nothing when they decode. A
    // decode made here is kept for the smaller copies a view is about to read of it, not as a
    // full-size image: see "What it keeps".
    std::optional<QString> refusal(const PngData& png);

    // --- Encoding -----------------------------------------------------------------------------
    // PngCodec::encode's bytes, with the image kept as their decode. The image is shared, not
    // copied: a QImage wrapping memory it does not own (QImage(uchar*, …)) must not be changed
    // through that memory afterwards. Encoding the untouched pixels of an image encoded here
    // (or decoded here from such bytes) answers those bytes again without encoding.
    std::optional<PngData> encode(const QImage& image);
    // As encode, for an image edited from the pixels of basis (the PNG it was decoded from):
    // when basis came from our encoder and its pixels are kept, only the strips of rows that
    // differ are compressed again and the others' bytes are shared. The bytes are the same as
    // encode's. The edit's PNG takes basis's place: basis is superseded, and its reduced copy
    // carried over to the edit's.
    std::optional<PngData> encode(const QImage& image, const std::optional<PngData>& basis);
    // encode's bytes of an image nobody is to wait for (a copy for the clipboard): made later
    // (PendingCompressions), and the image stands for them as their decode at once; the untouched
    // pixels of one of our own encodings (a layer copied whole) are that encoding. An image that
    // would not come back from the bytes as it is (not valid premultiplied pixels) is encoded at
    // once, as encode does. Nothing when the image cannot be encoded.
    std::optional<PngData> encodeInBackground(const QImage& image);
    // The bytes of a layer's first pixels (it had none, so no strips to keep): made later, as
    // encodeInBackground's, when there are so many rows that compressing them would keep the editor
    // waiting (compressedLater), at once as encode's otherwise.
    std::optional<PngData> encodeNewLayer(const QImage& image);

    // --- Edits that copy only the rows they paint ----------------------------------------------
    // The rows of png's pixels for an edit to start from (see CopyOnWriteImage), without
    // decoding the whole image on this thread: the decoded image when kept, an edit's image still
    // being completed as png's, or else, for bytes of our strip layout, rows decoded from the
    // strips that hold them as they are asked for, while the whole image is decoded in the
    // background (the edit's encoding compares with it). Null when the bytes give no pixels.
    std::shared_ptr<const LayerRows> rowsOf(const PngData& png);
    struct EditEncoding {
        PngData png;
        // As PngCodec::Encoding's: false when the image held invalid premultiplied pixels, which
        // the bytes do not decode back to.
        bool exact = true;
        // The rows compressed, [first, last) each.
        std::vector<std::pair<int, int>> changedRows;
    };
    // What an edit that wrote every row found as it wrote them: the rows [first, last) that differ
    // from those of `comparedWith` (the basis's image as it read it), each holding valid
    // premultiplied pixels; every other row is comparedWith's. Used when the basis's rows it would
    // otherwise compare with are comparedWith's own, so that no row is read again for it.
    struct RowsFound {
        QImage comparedWith;
        std::vector<std::pair<int, int>> differing;
    };
    // As encode(image, basis) for an edit's image that started from basis's rows: only the
    // strips of the rows it took are looked at (they are taken whole first). The image becomes
    // the new PNG's decode once the rows it did not take are copied, in the background; a decode
    // of the new PNG before then waits for them. Nothing when the image cannot be encoded (or, past
    // the bound of bytes still to be made, when memory for the oldest ran out). An edit that took
    // no row is basis, unchanged. With what the edit found of its rows, none is compared.
    //
    // Its bytes are made later (PendingCompressions), and its image stands for them at once, when
    // the rows it changed hold at least compressedLaterFrom bytes, or when basis's own bytes are
    // still to be made (the edit's are then made after them): nothing here waits for a compression.
    std::optional<EditEncoding> encodeEdit(const std::shared_ptr<CopyOnWriteImage>& edit, const PngData& basis,
                                           const RowsFound* found = nullptr);
    // The sizes of the images an edit of png's image (of `size`) that changes `rows` rows makes when
    // it is encoded: each level of it kept, brought up to date then, and the image itself, made in
    // full, when the edit takes every row (completedToCompressLater). For memory made ready while the
    // edit goes on (LargeImageAllocation::ReadyMemory).
    std::vector<QSize> imagesAnEditMakes(const PngData& png, QSize size, int rows) const;
    // The levels of png kept (1 or more), finest first: those an edit of its image brings up to
    // date, each from the next finer, which an edit of every row may make as it writes them
    // (CopyOnWriteImage::keepLevels).
    std::vector<int> levelsKept(const PngData& png) const;
    // png's image while it is an edit's image being completed in the background: its rows not
    // taken yet read as those the edit started from. Read it through this rather than wait.
    std::shared_ptr<const CopyOnWriteImage> completing(const PngData& png) const;
    // Makes here the bytes still to be made, and waits until no image is being made in the
    // background (and lets the background go on if it was held).
    void waitForBackground();
    // Holds the images and bytes made in the background from beginning until released (or waited
    // for); a thread that needs one meanwhile makes it itself. For looking at an edit before its
    // image is complete or its bytes made.
    void holdBackground(bool held);
    // Values whose bytes are still to be made (PendingCompressions), and the bytes of the images
    // held for them, which count against the decoded images' budget.
    int pendingCount() const;
    qint64 pendingBytes() const;
    // At most this many values' bytes are still to be made: storing one more makes the oldest first.
    static constexpr int pendingValues = 3;
    // How many of the values large edits stored or began from are remembered, for an edit whose
    // pixels are one of theirs to be that value.
    static constexpr size_t recentValues = 4;

    // Whether two PNGs hold the same pixels, found without making bytes still to be made: a value
    // whose bytes are made later holds other pixels than the one its edit started from (the edit
    // changed some), and is otherwise compared by its image, with the other's pixels as they are
    // kept or decoded here. Nothing when that cannot be told (memory ran out, a decode failed).
    std::optional<bool> samePixels(const PngData& a, const PngData& b);

    // --- Reduced copies -----------------------------------------------------------------------
    // The PNG's image scaled to `size` pixels (the caller keeps the aspect ratio), averaged from
    // one of its levels; nothing when the bytes do not decode or the size is empty.
    std::optional<QImage> thumbnail(const PngData& png, QSize size);
    // The PNG's image halved `level` times (ImageReduction's levels; level 0 is decode's image):
    // made once, from the finest level kept or the decoded image when either is held, from a
    // decode otherwise, and for an edit made from its basis's level by reducing again only the
    // rows it changed. Nothing when the bytes do not decode.
    std::optional<QImage> reduced(const PngData& png, int level);

    // --- Selection masks -----------------------------------------------------------------------
    // The traced outline of a selection mask's pixels (MaskOutlineTracing), made once per mask
    // value from its decode; a plan of 0 × 0 when the bytes do not decode.
    std::shared_ptr<const SelectionMaskOutlinePlan> maskOutline(const PngData& mask);
    // How many outlines were traced because none was kept.
    qint64 maskOutlineTraceCount() const { return maskTraces_.load(std::memory_order_relaxed); }
    int maskOutlineCount() const;
    // At most this many outlines are kept: few masks are on screen at once.
    static constexpr int keptMaskOutlines = 24;

    // --- What is shown ------------------------------------------------------------------------
    // What `viewer` shows now, in place of what it showed before: the images it reads at full
    // size, and the levels it reads of others (each a value and a level above 0). Kept whatever
    // the budget until the viewer shows something else or is forgotten. A viewer says so
    // whenever it draws.
    void show(const void* viewer, std::vector<PngData> shown, std::vector<std::pair<PngData, int>> shownLevels = {});
    void forget(const void* viewer);
    bool isShown(const PngData& png) const;
    bool isShown(const PngData& png, int level) const;

    // --- What is kept ---------------------------------------------------------------------------
    // Decodes of a whole PNG made because nothing here held its pixels.
    qint64 fullDecodeCount() const { return fullDecodes_.load(std::memory_order_relaxed); }
    // Whether png's decoded image is kept (without counting as a use of it).
    bool holdsDecoded(const PngData& png) const;
    qint64 decodedBytes() const;
    int decodedCount() const;
    // PNG values with a reduced copy.
    int reducedCount() const;
    // Bytes of the reduced copies kept, shown or not; the decoded images' budget is what the
    // machine allows less these.
    qint64 reducedBytes() const;
    // Whether png's level is kept (without counting as a use of it).
    bool holdsReduced(const PngData& png, int level) const;
    // Drops everything kept.
    void clear();
    // For when no project is open: drops everything kept and the images waiting to be made in the
    // background (waiting for those under way), and once the images let go of are dropped, returns
    // to the system, in the background, the memory they leave kept for a next image and what the
    // allocator keeps freed (LargeImageAllocation::returnKeptMemory). waitForBackground waits for
    // that too.
    void releaseEverything();

    // How an edit is stored follows from how many of the image's rows it changes, by this one
    // rule, which the cache, the edits that make their memory ready and a move's drop share.
    //
    // An edit (encodeEdit) whose changed rows hold at least this many bytes of pixels is
    // compressed later: its PNG is made later (see PngData::later), while its image stands for it
    // at once. If memory runs out as it is compressed, the background tries again later, for as
    // long as the PNG lives; a thread that reads its bytes meanwhile meets the shortage itself
    // (std::bad_alloc).
    static constexpr qint64 compressedLaterFrom = 4 << 20;
    static bool compressedLater(qint64 rows, qsizetype bytesPerLine);
    // Whether an edit that changes `rows` rows of an image (`height` rows of `bytesPerLine` bytes)
    // takes every row at once, in memory that is ready, rather than the rows it changes: when it
    // changes enough rows to be compressed later, and the rows it leaves alone are at most eight
    // times as many (from a ninth of the rows). Copying a row costs a small part of compressing
    // it; otherwise only the changed rows are taken, and the rest copied in the background once
    // the edit is stored.
    static bool completedToCompressLater(qint64 rows, int height, qsizetype bytesPerLine);

    // --- Told of what the background makes -------------------------------------------------------
    // Calls `told` each time a job of the background ends (on the thread that ran it): an image
    // made, or the bytes of an edit compressed later, which compared as different from any others
    // until then (PngData::later). For whoever compares documents, to ask again on its own thread.
    // Until forgotten; forgetting waits for a call under way.
    void tellWhenMadeInBackground(const void* listener, std::function<void()> told);
    void stopTelling(const void* listener);

    // For tests: runs on the thread that encodes an edit once the edit's PNG has taken its
    // basis's place, before the encoding returns.
    void setAfterSupersedingForTesting(std::function<void()> hook);

private:
    // The decode for making smaller copies of png: it does not count as a use at full size.
    Result<QImage> decodeForLevels(const PngData& png);
    // What a decode is for: an image wanted at full size, one decoded to make its smaller copies
    // (see "What it keeps"), or one used once and not kept (unless it is kept already).
    enum class Use { atFullSize, forLevels, once };
    Result<QImage> decode(const PngData& png, Use use);
    // The kept image for that use, counted as one.
    std::optional<QImage> findDecoded(const PngData& png, Use use);
    // As decode, never waiting for an image made in the background.
    Result<QImage> decodeHere(const PngData& png, Use use);
    // What an edit of basis is compared with and compressed against: basis's strips (filled in
    // only once its bytes are made, when they are made later) and its rows.
    struct BasisPixels {
        std::shared_ptr<const PngEncoder::StripIndex> strips;
        std::shared_ptr<const LayerRows> rows;
        // Whether basis's bytes, and so its strips, are at hand.
        bool made = true;
    };
    // Nothing when basis's pixels are not kept with strips of ours (bytes of another layout).
    std::optional<BasisPixels> basisPixels(const PngData& basis);
    // encodeEdit for bytes of another layout: the whole image is compressed at once.
    std::optional<EditEncoding> encodeWholeAtOnce(const std::shared_ptr<CopyOnWriteImage>& edit, const PngData& basis);
    // encodeEdit's rows of an edit to be compressed later, found against the basis's pixels: when
    // it changes many rows, or the basis's bytes are still to be made. Nothing when it is to be
    // compressed at once (a small change of bytes at hand, or pixels that are not valid
    // premultiplied data); no rows when nothing changed.
    std::optional<std::vector<std::pair<int, int>>> rowsToCompressLater(const CopyOnWriteImage& edit,
                                                                          const BasisPixels& basis,
                                                                          const PngEncoder::Basis& compared);
    // The edit's bytes made later (PendingCompressions), from the basis's strips and the changed
    // rows; its image shown for them at once, and completed in the background when it is not
    // whole yet. Nothing when memory for the bytes still to be made before them ran out.
    std::optional<EditEncoding> storeLater(const std::shared_ptr<CopyOnWriteImage>& edit, const PngData& basis,
                                           std::shared_ptr<const PngEncoder::StripIndex> strips,
                                           const std::vector<std::pair<int, int>>& rows);
    // A value of the recent ones (not basis) whose pixels, at hand with our strips, are the whole
    // edit's, every row of them; taken as the edit's own in basis's place. `rows` are those the
    // edit changed from basis's, looked at first. Nothing for an edit that has not taken every row.
    std::optional<EditEncoding> sameAsRecentValue(const std::shared_ptr<CopyOnWriteImage>& edit, const PngData& basis,
                                                  const std::vector<std::pair<int, int>>& rows);
    // png is among the recent values, the most recent.
    void rememberRecent(const PngData& png);
    // Takes what an edit found of its rows into the basis it is compared with, when that reads the
    // very rows the edit compared with; otherwise the rows are compared as ever.
    static void useRowsFound(PngEncoder::Basis& pixels, const RowsFound* found);
    // Takes the rows of an edit not taken yet at once, when it painted so many that it is made
    // whole and its memory is ready.
    static void completeIfLarge(CopyOnWriteImage& edit, const std::vector<std::pair<int, int>>& painted);
    // Whether each pixel of an ARGB32 premultiplied image has no colour above its alpha, so that
    // it comes back from bytes as it is, and whether each is opaque; looked at on several threads.
    struct PixelsSeen {
        bool valid = true;
        bool opaque = true;
    };
    static PixelsSeen look(const QImage& image);
    // Decoding yields an image with no metadata, so only such an image may stand for the decode of
    // fresh bytes.
    static bool hasDefaultMetadata(const QImage& image);
    // The rows of the edit of png not taken yet are copied in the background, after which its image
    // is png's decode (completeAndKeep).
    void completeInBackground(const PngData& png, const std::shared_ptr<CopyOnWriteImage>& edit,
                              const std::shared_ptr<const PngEncoder::StripIndex>& strips);
    // A background job's completing of an edit's image, kept then as png's decode with the strips
    // of png's encoding (as an older snapshot when a later edit superseded png meanwhile, at
    // `superseded`). In the background, an image that would not be kept (a later value was
    // superseded since, and no view shows png) is not completed; for a thread that waits for it,
    // it is kept as current, as the lookup that follows would make it.
    void completeAndKeep(const PngData& png, CopyOnWriteImage& edit,
                         const std::shared_ptr<const PngEncoder::StripIndex>& strips,
                         const std::atomic<std::uint64_t>& superseded, bool waitedFor);
    // Keeps a decoded image, unless the job of the background this runs in was asked to stop.
    void keepDecoded(const PngData& png, const QImage& image, std::shared_ptr<const PngEncoder::StripIndex> strips,
                     bool forLevels);
    // png's pixels as rows, without a decode: kept, being completed in the background, or standing
    // for bytes still to be made (kept for `use` again); null when none of them is at hand.
    std::shared_ptr<const LayerRows> rowsAtHand(const PngData& png, Use use);
    // png's pixels as rows, for a comparison: kept, being completed, standing for bytes still to be
    // made, or decoded here (not kept); null when they cannot be had.
    std::shared_ptr<const LayerRows> rowsToCompare(const PngData& png);
    // The image standing for png while its bytes are still to be made, kept again as its decode
    // (a view let it go meanwhile): no reader waits for the bytes to have the pixels.
    std::optional<QImage> heldForBytesStillToBeMade(const PngData& png, Use use);
    // The edit's PNG takes the place of basis, which is an older snapshot now: shown where it was,
    // and its kept levels brought up to date for the rows the edit changed.
    void supersede(const PngData& basis, const PngCodec::Encoding& encoded, const CopyOnWriteImage* edit = nullptr);
    // Lets png's full-size image go when it was decoded only for its levels and every level a
    // view shows of it is made.
    void releaseIfOnlyForLevels(const PngData& png);

    // A level of png made from its bytes, nothing else being held: `level`, or a finer one that
    // canvases read, with its number. From a decode of the whole image for bytes of other layouts.
    std::optional<std::pair<int, QImage>> reducedFromBytes(const PngData& png, int level);
    // A level of png (`level` or a finer one, with its number) made from a later step's level kept,
    // with the rows the edits since changed put back; nothing when no such chain is kept.
    std::optional<std::pair<int, QImage>> reducedFromLaterSteps(const PngData& png, int level);

    std::unique_ptr<MachineBudget> machine_;
    std::unique_ptr<DecodedImages> decoded_;
    std::unique_ptr<ReducedCopies> reduced_;
    std::unique_ptr<MaskOutlines> maskOutlines_;
    std::atomic<qint64> fullDecodes_{0};
    std::atomic<qint64> maskTraces_{0};
    std::function<void()> afterSuperseding_;
    // Held by keepDecoded, and while releaseEverything clears what is kept.
    std::mutex keepingMutex_;
    std::mutex listenersMutex_;
    std::map<const void*, std::function<void()>> listeners_;
    // The values large edits stored or began from, most recent first (sameAsRecentValue).
    std::mutex recentMutex_;
    std::deque<PngData::Weak> recent_;
    // Its values tell the listeners above when their bytes are made, until it ends.
    std::unique_ptr<PendingCompressions> pending_;
    // Last: its jobs use the members above, and it ends them first.
    std::unique_ptr<BackgroundImages> background_;
};
