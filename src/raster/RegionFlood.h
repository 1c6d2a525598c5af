#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace RasterKernels {

class SimilarRegionFlood;

namespace RegionMemory {
// A chunk of memory for ChunkedStore, aligned to 64 bytes. Fresh memory costs more to fault in
// than a flood costs to fill it, so chunks of whole huge pages are backed by them where the kernel
// offers them and are kept for the next region for a while once released. Throws std::bad_alloc.
void* allocate(size_t bytes);
// Gives back a chunk allocate() made of that many bytes.
void release(void* memory, size_t bytes) noexcept;
}

// Objects made in chunks, each chunk as large as all before it (four objects at first, at most
// about 8 MB), so that many objects cost a few allocations. Memory is touched only as objects are
// made. Not for several threads at once.
template <typename T>
class ChunkedStore {
    static_assert(alignof(T) <= 64);

public:
    // A new object, value-initialised (cleared, for plain data).
    T* make() { return new (place()) T(); }
    // A new object, default-initialised: plain data is left as the memory holds it.
    T* makeUninitialised() { return new (place()) T; }

private:
    T* place()
    {
        if (chunks_.empty() || chunks_.back().made == chunks_.back().capacity) {
            const size_t count = std::clamp<size_t>(made_, 4, std::max<size_t>(4, (size_t(8) << 20) / sizeof(T)));
            chunks_.push_back(Chunk(static_cast<T*>(RegionMemory::allocate(count * sizeof(T))), count));
        }
        Chunk& chunk = chunks_.back();
        ++made_;
        // Counted as made before it is: T's constructor never throws (plain data, atomics).
        static_assert(std::is_nothrow_default_constructible_v<T>);
        return chunk.objects + chunk.made++;
    }

    struct Chunk {
        T* objects = nullptr;
        size_t capacity = 0;
        size_t made = 0;

        Chunk(T* memory, size_t count) : objects(memory), capacity(count) {}
        Chunk(Chunk&& other) noexcept
            : objects(std::exchange(other.objects, nullptr)), capacity(other.capacity), made(other.made)
        {
        }
        Chunk& operator=(Chunk&& other) noexcept
        {
            std::swap(objects, other.objects);
            std::swap(capacity, other.capacity);
            std::swap(made, other.made);
            return *this;
        }
        ~Chunk()
        {
            if (!objects)
                return;
            std::destroy_n(objects, made);
            RegionMemory::release(objects, capacity * sizeof(T));
        }
    };

    std::vector<Chunk> chunks_;
    size_t made_ = 0;
};

// A set of pixels of a W × H image, one bit per pixel. The bits are kept in blocks of 64 rows by
// 256 columns, each made when a pixel of it is first added, so a small region of a large image
// costs memory for the blocks it touches only. In a block, a row is four 64-bit words, bit x % 64
// of word (x % 256) / 64 standing for column x.
class PixelRegion {
public:
    static constexpr int blockRows = 64;
    static constexpr int blockColumns = 256;
    static constexpr int wordsPerBlockRow = blockColumns / 64;

    PixelRegion() = default;
    PixelRegion(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // The smallest rectangle holding every pixel of the region; empty for an empty region.
    QRect bounds() const { return bounds_; }

    bool contains(int x, int y) const;
    // The four words of row y in block column `block` (columns from block × 256 on); null where
    // that block holds no pixel of the region.
    const uint64_t* blockRow(int y, int block) const
    {
        const Block* b = blocks_[blockIndex(y, block)];
        return b ? b->data() + (y % blockRows) * wordsPerBlockRow : nullptr;
    }

    // Adds columns x0...x1 (inclusive) of row y.
    void addSpan(int y, int x0, int x1);

private:
    friend class SimilarRegionFlood;
    using Block = std::array<uint64_t, size_t(blockRows) * wordsPerBlockRow>;

    size_t blockIndex(int y, int block) const { return size_t(y / blockRows) * size_t(blocksPerRow_) + size_t(block); }

    int width_ = 0;
    int height_ = 0;
    int blocksPerRow_ = 0;
    std::vector<Block*> blocks_; // null where no pixel was added
    ChunkedStore<Block> madeBlocks_;
    QRect bounds_;
};

// Calls visit(x0, x1) for every run of consecutive region pixels in row y, left to right
// (inclusive ends). Looks at the blocks of bounds() alone: rows outside it cost nothing.
template <typename Visit>
void forEachRun(const PixelRegion& region, int y, Visit visit)
{
    const QRect bounds = region.bounds();
    if (y < bounds.top() || y > bounds.bottom())
        return;
    int open = -1; // the first column of a run that goes on past the words looked at
    const int lastBlock = bounds.right() / PixelRegion::blockColumns;
    for (int block = bounds.left() / PixelRegion::blockColumns; block <= lastBlock; ++block) {
        const uint64_t* words = region.blockRow(y, block);
        for (int i = 0; i < PixelRegion::wordsPerBlockRow; ++i) {
            const int base = (block * PixelRegion::wordsPerBlockRow + i) * 64;
            uint64_t bits = words ? words[i] : 0;
            if (open >= 0) {
                if (bits == ~0ULL)
                    continue;
                const int stop = __builtin_ctzll(~bits);
                visit(open, base + stop - 1);
                open = -1;
                bits &= ~0ULL << stop;
            }
            while (bits != 0) {
                const int start = __builtin_ctzll(bits);
                const uint64_t holes = ~bits & (~0ULL << start);
                if (holes == 0) {
                    open = base + start;
                    break;
                }
                const int stop = __builtin_ctzll(holes);
                visit(base + start, base + stop - 1);
                bits &= ~0ULL << stop;
            }
        }
    }
    if (open >= 0)
        visit(open, (lastBlock + 1) * PixelRegion::blockColumns - 1);
}

// The region the magic wand selects around the seed: the pixels joined to it through edge
// neighbours (never diagonals) whose colour matches the seed's for the match percentage.
// A transparent seed (alpha 0) matches pixels whose alpha is at most the percentage; any other
// seed matches non-transparent pixels whose straight RGBA lies within
// percentage × 1.732 / 100 of it (components as fractions of 255). The seed must lie in the image.
// Costs what the region and the pixels beside it cost: only the parts of rows the flood reaches
// are compared, and those of a large region on several threads. The region is the same whatever
// the threads do. Throws std::bad_alloc when its memory cannot be had.
PixelRegion similarRegion(const QImage& image, QPoint seed, double matchPercentage);

// The region's bounding rectangle as a selection mask: an Indexed8 image whose pixels are
// opaque white in the region and fully transparent elsewhere.
QImage regionMask(const PixelRegion& region);

// Source-over of one premultiplied colour onto every pixel of the region. The image must be
// Format_ARGB32_Premultiplied of the region's size. Only the rows of the region's bounds are
// written (on several threads for a large region).
void paintRegion(QImage& image, const PixelRegion& region, uint32_t premultipliedColor);

// As above, onto an image reached row by row: row(y) answers the first pixel of row y
// (premultiplied ARGB32, the region's width) to paint on, or null when it cannot be had. It is
// asked for every row of the region's bounds and no other, each once, on the calling thread, before
// any pixel is painted; the painting may then run on several threads. False, with nothing
// painted, when a row could not be had. A fully transparent colour changes nothing: no row is
// asked for.
bool paintRegion(const PixelRegion& region, uint32_t premultipliedColor, const std::function<uint32_t*(int y)>& row);

// Whether paintRegion with this colour would change any pixel of the image: false when every
// pixel of the region already is what source-over of the colour makes of it (an opaque colour
// over pixels of that colour, a transparent one over anything). Reads the region's pixels until
// the first that would change. False for an image paintRegion would not paint.
bool paintChangesAnything(const QImage& image, const PixelRegion& region, uint32_t premultipliedColor);

// An empty Indexed8 image with the two mask colours: index 0 transparent, index 1 opaque white.
QImage blankMaskBitmap(int width, int height);

}
