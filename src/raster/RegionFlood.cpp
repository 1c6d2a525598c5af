#include "raster/RegionFlood.h"

#include "raster/PixelBlend.h"
#include "support/ImageRows.h"
#include "support/LargeBlockPool.h"
#include "support/LargeBuffer.h"
#include "support/MemoryShortage.h"
#include "support/ParallelStrips.h"
#include "support/VectorWidth.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace RasterKernels {

namespace RegionMemory {

namespace {

constexpr size_t hugePage = size_t(2) << 20;

bool pooled(size_t bytes) { return bytes % hugePage == 0; }

LargeBlockPool& pool()
{
    // Never destroyed: a region may be released during static destruction. A large region of the
    // largest canvas takes a few dozen megabytes; once no region has been made or released for a
    // while, the chunks go back to the system.
    static LargeBlockPool* const instance = new LargeBlockPool(size_t(64) << 20, std::chrono::milliseconds(1500));
    return *instance;
}

}

void* allocate(size_t bytes)
{
    // A shortage refuses chunks kept from an earlier region as well as fresh ones: a flood then
    // fails wherever it is, as it would when the system has no memory left.
    if (MemoryShortage::isSimulated())
        throw std::bad_alloc();
    if (pooled(bytes)) {
        if (void* kept = pool().take(bytes))
            return kept;
        void* memory = std::aligned_alloc(hugePage, bytes);
        if (!memory)
            throw std::bad_alloc();
        LargeBuffer::adviseFresh(memory, qsizetype(bytes));
        return memory;
    }
    void* memory = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void release(void* memory, size_t bytes) noexcept
{
    if (pooled(bytes)) {
        try {
            pool().give(memory, bytes);
            return;
        } catch (...) {
            // Not kept (no memory for the pool's list): freed below.
        }
    }
    std::free(memory);
}

}

namespace {

// Calls apply(word, mask) for each 64-bit word of a row that columns x0...x1 (inclusive) cover,
// with the bits of those columns in it.
template <typename Apply>
void forEachWordOfSpan(int x0, int x1, Apply apply)
{
    const int w0 = x0 >> 6;
    const int w1 = x1 >> 6;
    const uint64_t head = ~0ULL << (x0 & 63);
    const uint64_t tail = ~0ULL >> (63 - (x1 & 63));
    if (w0 == w1) {
        apply(w0, head & tail);
        return;
    }
    apply(w0, head);
    for (int w = w0 + 1; w < w1; ++w)
        apply(w, ~0ULL);
    apply(w1, tail);
}

}

PixelRegion::PixelRegion(int width, int height)
    : width_(std::max(width, 0))
    , height_(std::max(height, 0))
    , blocksPerRow_((width_ + blockColumns - 1) / blockColumns)
    , blocks_(size_t((height_ + blockRows - 1) / blockRows) * size_t(blocksPerRow_), nullptr)
{
}

bool PixelRegion::contains(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return false;
    const uint64_t* words = blockRow(y, x / blockColumns);
    return words && (words[(x % blockColumns) >> 6] >> (x & 63)) & 1;
}

void PixelRegion::addSpan(int y, int x0, int x1)
{
    forEachWordOfSpan(x0, x1, [&](int w, uint64_t mask) {
        Block*& block = blocks_[blockIndex(y, w / wordsPerBlockRow)];
        if (!block)
            block = madeBlocks_.make();
        (*block)[size_t((y % blockRows) * wordsPerBlockRow + w % wordsPerBlockRow)] |= mask;
    });
    const QRect span(x0, y, x1 - x0 + 1, 1);
    bounds_ = bounds_.isEmpty() ? span : bounds_.united(span);
}

namespace {

// Decides which pixels match the seed, for any part of a row.
class SeedMatcher {
public:
    SeedMatcher(const QImage& image, QPoint seed, double matchPercentage)
        : image_(image)
        , straight_(PixelBlend::straightTable())
    {
        const uint32_t p = reinterpret_cast<const uint32_t*>(image.constScanLine(seed.y()))[seed.x()];
        seedAlpha_ = int(p >> 24);
        seedRed_ = int(PixelBlend::straightChannel(straight_, p >> 24, (p >> 16) & 0xff));
        seedGreen_ = int(PixelBlend::straightChannel(straight_, p >> 24, (p >> 8) & 0xff));
        seedBlue_ = int(PixelBlend::straightChannel(straight_, p >> 24, p & 0xff));
        opaqueAlphaTerm_ = (255 - seedAlpha_) * (255 - seedAlpha_);

        // Colour tolerance as a distance of fractions; compared here as a squared distance in
        // 8-bit steps, the largest integer square whose root still lies within it.
        const double tolerance = matchPercentage >= 0 ? std::min(matchPercentage, 100.0) * 1.732 / 100 : 0;
        const double steps = tolerance * 255;
        maxSquaredDistance_ = int(std::floor(steps * steps));
        while (maxSquaredDistance_ > 0 && std::sqrt(double(maxSquaredDistance_)) / 255 > tolerance)
            --maxSquaredDistance_;
        while (std::sqrt(double(maxSquaredDistance_ + 1)) / 255 <= tolerance)
            ++maxSquaredDistance_;

        const double alphaLimit = matchPercentage / 100 >= 0.001 ? std::min(matchPercentage / 100, 1.0) : 0.001;
        maxAlpha_ = 0;
        while (maxAlpha_ < 255 && double(maxAlpha_ + 1) / 255 <= alphaLimit)
            ++maxAlpha_;
    }

    // The match bits of row y for the words [firstWord, firstWord + count) (word w standing for
    // columns 64w...64w + 63); columns past the image's width never match.
    void computeWords(int y, int firstWord, int count, uint64_t* out) const
    {
        const uint32_t* px = reinterpret_cast<const uint32_t*>(image_.constScanLine(y));
#if SABLECREST_HAS_WIDE_VECTORS
        if (wide_) {
            computeWordsWide(px, firstWord, count, out);
            return;
        }
#endif
        packWords<16>(px, firstWord, count, out);
    }

private:
#if SABLECREST_HAS_WIDE_VECTORS
    SABLECREST_WIDE_VECTORS void computeWordsWide(const uint32_t* px, int firstWord, int count, uint64_t* out) const
    {
        packWords<32>(px, firstWord, count, out);
    }
#endif

    // W / 4 pixels at a time. A transparent seed compares alphas alone; for any other seed, the
    // straight colour of opaque pixels is the stored one, and only blocks holding a pixel that is
    // not opaque need the straight table.
    template <int W>
    SABLECREST_INLINE_KERNEL void packWords(const uint32_t* px, int firstWord, int count, uint64_t* out) const
    {
        using U32 = typename VectorWidth::Lanes<W>::U32;
        using S32 = typename VectorWidth::Lanes<W>::S32;
        constexpr int block = W / 4;
        const int width = image_.width();
        for (int k = 0; k < count; ++k) {
            const int begin = (firstWord + k) * 64;
            const int pixels = std::clamp(width - begin, 0, 64);
            const uint32_t* p = px + begin;
            uint64_t bits = 0;
            int i = 0;
            for (; i + block <= pixels; i += block) {
                U32 v;
                std::memcpy(&v, p + i, W);
                S32 near;
                if (seedAlpha_ == 0) {
                    near = S32(v >> 24) <= maxAlpha_;
                } else if (allLanesZero(~v & 0xff000000u)) {
                    const S32 dr = S32((v >> 16) & 0xffu) - seedRed_;
                    const S32 dg = S32((v >> 8) & 0xffu) - seedGreen_;
                    const S32 db = S32(v & 0xffu) - seedBlue_;
                    near = dr * dr + dg * dg + db * db + opaqueAlphaTerm_ <= maxSquaredDistance_;
                } else {
                    for (int j = i; j < i + block; ++j)
                        bits |= uint64_t(matchesColour(p[j])) << j;
                    continue;
                }
                bits |= uint64_t(laneBits<W>(U32(near))) << i;
            }
            for (; i < pixels; ++i)
                bits |= uint64_t(seedAlpha_ == 0 ? int(p[i] >> 24) <= maxAlpha_ : matchesColour(p[i])) << i;
            out[k] = bits;
        }
    }

    template <class V>
    SABLECREST_INLINE_KERNEL static bool allLanesZero(const V& v)
    {
        uint64_t words[sizeof(V) / 8];
        std::memcpy(words, &v, sizeof(V));
        uint64_t any = 0;
        for (const uint64_t w : words)
            any |= w;
        return any == 0;
    }

    // Lanes that are all ones or zero to bits, lane i at bit i.
    template <int W>
    SABLECREST_INLINE_KERNEL static uint32_t laneBits(const typename VectorWidth::Lanes<W>::U32& mask)
    {
        using U32 = typename VectorWidth::Lanes<W>::U32;
        if constexpr (W == 32) {
            const U32 weighted = mask & U32{1, 2, 4, 8, 16, 32, 64, 128};
            const auto half = __builtin_shufflevector(weighted, weighted, 0, 1, 2, 3)
                | __builtin_shufflevector(weighted, weighted, 4, 5, 6, 7);
            const auto quarter = __builtin_shufflevector(half, half, 0, 1) | __builtin_shufflevector(half, half, 2, 3);
            return quarter[0] | quarter[1];
        } else {
            const U32 weighted = mask & U32{1, 2, 4, 8};
            const auto half = __builtin_shufflevector(weighted, weighted, 0, 1) | __builtin_shufflevector(weighted, weighted, 2, 3);
            return half[0] | half[1];
        }
    }

    // For a seed that is not transparent.
    bool matchesColour(uint32_t p) const
    {
        const int a = int(p >> 24);
        if (a == 0)
            return false;
        int r = int((p >> 16) & 0xff);
        int g = int((p >> 8) & 0xff);
        int b = int(p & 0xff);
        if (a != 255) {
            r = int(PixelBlend::straightChannel(straight_, uint32_t(a), uint32_t(r)));
            g = int(PixelBlend::straightChannel(straight_, uint32_t(a), uint32_t(g)));
            b = int(PixelBlend::straightChannel(straight_, uint32_t(a), uint32_t(b)));
        }
        const int dr = r - seedRed_, dg = g - seedGreen_, db = b - seedBlue_, da = a - seedAlpha_;
        return int64_t(dr * dr + dg * dg + db * db + da * da) <= maxSquaredDistance_;
    }

    const QImage& image_;
    const uint8_t* straight_;
    int seedAlpha_ = 0, seedRed_ = 0, seedGreen_ = 0, seedBlue_ = 0;
    // The squared alpha difference of an opaque pixel.
    int opaqueAlphaTerm_ = 0;
    int maxSquaredDistance_ = 0;
    int maxAlpha_ = 0;
#if SABLECREST_HAS_WIDE_VECTORS
    const bool wide_ = VectorWidth::wideAvailable();
#endif
};

struct Span {
    int y;
    int x0;
    int x1;
};

}

// A scanline flood on one thread over match bits kept in tiles of 64 rows by 256 columns, each
// made when the flood first comes near it, a row of a tile worked out when the flood first reads
// it: a small region reads only the pixels in and around it. Once the region has grown large,
// other threads work out the rows of the tiles the flood has come to, and of those around them,
// while it goes on, so that most rows are ready when it reaches them. The flood itself stays on
// one thread: the region is found in the same order whatever the threads do. A tile's matches
// become its block of the region at the end, less the candidates the flood left.
class SimilarRegionFlood {
public:
    SimilarRegionFlood(const QImage& image, QPoint seed, double matchPercentage, PixelRegion& region)
        : matcher_(image, seed, matchPercentage)
        , region_(region)
        , width_(image.width())
        , height_(image.height())
        , tilesPerRow_((width_ + tileColumns - 1) / tileColumns)
        , wordsPerRow_(tilesPerRow_ * wordsPerTileRow)
        , tileRowCount_((height_ + tileRows - 1) / tileRows)
        , tiles_(size_t(tileRowCount_) * size_t(tilesPerRow_), nullptr)
    {
        // The seed always belongs to its own region.
        const Row row = rowAt(seed.y());
        uint64_t& word = candidates(row, seed.x() >> 6);
        if (!((word >> (seed.x() & 63)) & 1)) {
            Tile& tile = *row.tiles[seed.x() / tileColumns];
            word |= 1ULL << (seed.x() & 63);
            (*tile.matches)[size_t(row.r * wordsPerTileRow + (seed.x() % tileColumns >> 6))] |= 1ULL << (seed.x() & 63);
            ++tile.candidateCount;
        }
        take(row, runBegin(row, seed.x()), runEnd(row, seed.x()), Span{seed.y(), seed.x(), seed.x()});
    }

    // Floods; throws what the flood threw (no memory) once every thread has stopped.
    void run()
    {
        flood(helpedFrom);
        if (!pending_.empty()) {
            // Large enough to pay for threads: they work out the tiles the flood has come to so far,
            // and those around them, while it goes on.
            helped_ = true;
            for (int index = 0; index < int(tiles_.size()); ++index) {
                if (tiles_[size_t(index)] && tiles_[size_t(index)]->entered)
                    offerAround(index / tilesPerRow_, index % tilesPerRow_);
            }
            std::exception_ptr failure;
            ParallelStrips::run(ParallelStrips::threadCount(), [&](int index) {
                if (index > 0) {
                    help();
                    return;
                }
                try {
                    flood(INT64_MAX);
                } catch (...) {
                    failure = std::current_exception();
                }
                std::lock_guard lock(mutex_);
                over_ = true;
                changed_.notify_all();
            });
            if (failure)
                std::rethrow_exception(failure);
        }
        // The region is what matched and is a candidate no more; nothing of the rows the flood
        // never read.
        std::vector<Tile*> taken;
        for (Tile* tile : tiles_) {
            if (tile && tile->inRegion)
                taken.push_back(tile);
        }
        ParallelStrips::runBands(int(taken.size()), 64, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                Tile& tile = *taken[size_t(i)];
                for (int r = 0; r < tileRows; ++r) {
                    uint64_t* words = tile.matches->data() + r * wordsPerTileRow;
                    const uint64_t* left = tile.candidates->data() + r * wordsPerTileRow;
                    const bool known = (tile.known >> r) & 1;
                    for (int k = 0; k < wordsPerTileRow; ++k)
                        words[k] = known ? words[k] & ~left[k] : 0;
                }
            }
        });
        region_.bounds_ = QRect(QPoint(minX_, minY_), QPoint(maxX_, maxY_));
    }

private:
    static constexpr int tileRows = PixelRegion::blockRows;
    static constexpr int tileColumns = PixelRegion::blockColumns;
    static constexpr int wordsPerTileRow = PixelRegion::wordsPerBlockRow;
    // Work (pixels taken, plus a share for each run) after which other threads help.
    static constexpr int64_t helpedFrom = int64_t(1) << 19;
    static constexpr int64_t workPerRun = 32;
    // Tiles around one the flood comes to that are handed to the helpers, in each direction: the
    // flood crosses a tile in less time than a helper takes to work one out.
    static constexpr int offeredAround = 2;

    // A tile's candidates: the match bits of its pixels not in the region yet, four words a row.
    using Bits = std::array<uint64_t, size_t(tileRows) * wordsPerTileRow>;

    struct Tile {
        // Rows whose match bits a thread has begun to work out, and rows whose bits (and count) are
        // written. The flood works out a row when it first reads it, a helper every row nobody has
        // begun; whoever comes first takes the row.
        alignas(64) std::atomic<uint64_t> claimed{0};
        std::atomic<uint64_t> ready{0};
        // The rest is the flood's thread's, but for the rows (and their counts) another thread
        // works out.
        alignas(64) int top = 0;
        int left = 0;
        uint64_t known = 0; // rows the flood has found ready
        bool entered = false; // the flood has looked at the tile
        bool offered = false; // handed to the helpers
        bool inRegion = false; // its region block is the region's
        int candidateCount = 0; // candidates left in the rows worked out
        // Both made when the tile is, left as the memory holds them until a row is worked out: the
        // pages of a tile nobody works out are never touched. Once every row is worked out and
        // every candidate taken, the candidates' memory goes to a tile made later. The matches
        // become the tile's block of the region once the flood is over.
        Bits* candidates = nullptr;
        PixelRegion::Block* matches = nullptr;
        uint16_t rowCounts[tileRows] = {}; // matches found in each row worked out
    };

    // A row as the flood reads it: the tiles it crosses.
    struct Row {
        int y;
        int r; // its row in the tiles
        Tile** tiles;
    };

    // A run taken into the region, still to look for candidates above and below it. Row `from`, the
    // one it was found from, has been looked at over columns from0...from1 already.
    struct Pending {
        Span run;
        int from;
        int from0;
        int from1;
    };

    // The flood's thread alone makes tiles.
    Tile& tileAt(int tileRow, int tileColumn)
    {
        Tile*& tile = tiles_[size_t(tileRow) * size_t(tilesPerRow_) + size_t(tileColumn)];
        if (!tile) {
            tile = madeTiles_.make();
            tile->top = tileRow * tileRows;
            tile->left = tileColumn * tileColumns;
            if (spareBits_.empty()) {
                tile->candidates = madeBits_.makeUninitialised();
            } else {
                tile->candidates = spareBits_.back();
                spareBits_.pop_back();
            }
            tile->matches = region_.madeBlocks_.makeUninitialised();
        }
        return *tile;
    }

    Row rowAt(int y) { return Row{y, y % tileRows, tiles_.data() + size_t(y / tileRows) * size_t(tilesPerRow_)}; }

    // The match bits of rows [first, last) of the tile, written into its matches and its
    // candidates. Answers how many pixels match.
    int workOut(Tile& tile, int first, int last) const
    {
        int count = 0;
        for (int y = first; y < last; ++y) {
            const size_t at = size_t(y - tile.top) * wordsPerTileRow;
            uint64_t* words = tile.matches->data() + at;
            matcher_.computeWords(y, tile.left >> 6, wordsPerTileRow, words);
            for (int i = 0; i < wordsPerTileRow; ++i)
                count += bitCount(words[i]);
            std::copy_n(words, wordsPerTileRow, tile.candidates->data() + at);
        }
        return count;
    }

    // Set bits of a word (the processors the program is built for may lack an instruction for it).
    static int bitCount(uint64_t v)
    {
        v = v - ((v >> 1) & 0x5555555555555555ULL);
        v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
        v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
        return int((v * 0x0101010101010101ULL) >> 56);
    }

    // The rows of the tile that lie in the image.
    uint64_t rowsOf(const Tile& tile) const
    {
        const int rows = std::min(tileRows, height_ - tile.top);
        return rows == tileRows ? ~0ULL : (1ULL << rows) - 1;
    }

    // Works out row r of the tile unless a thread has begun it.
    void claim(Tile& tile, int r) const
    {
        const uint64_t bit = 1ULL << r;
        if (tile.claimed.fetch_or(bit, std::memory_order_relaxed) & bit)
            return;
        tile.rowCounts[r] = uint16_t(workOut(tile, tile.top + r, tile.top + r + 1));
        tile.ready.fetch_or(bit, std::memory_order_release);
    }

    // Makes the tile's part of the row readable: worked out now, or by a helper that began it.
    void makeKnown(Tile& tile, int r)
    {
        const uint64_t bit = 1ULL << r;
        if (!(tile.ready.load(std::memory_order_acquire) & bit)) {
            claim(tile, r);
            while (!(tile.ready.load(std::memory_order_acquire) & bit))
                std::this_thread::yield();
        }
        tile.known |= bit;
        // Nothing of it is in the region yet: its candidates are its matches.
        tile.candidateCount += tile.rowCounts[r];
    }

    // The tile word w of the row lies in, its candidates known.
    Tile& tileOf(const Row& row, int w)
    {
        Tile* tile = row.tiles[w / wordsPerTileRow];
        if (!tile)
            tile = &tileAt(row.y / tileRows, w / wordsPerTileRow);
        if (!((tile->known >> row.r) & 1))
            makeKnown(*tile, row.r);
        return *tile;
    }

    // The candidate bits of word w of the row (columns 64w...64w + 63).
    uint64_t& candidates(const Row& row, int w)
    {
        return (*tileOf(row, w).candidates)[size_t(row.r * wordsPerTileRow + w % wordsPerTileRow)];
    }

    // Notes the tiles of row y that columns x0...x1 lie in as looked at; once threads help, hands
    // those new to it, and those around them, where the flood is likely to go next, to them.
    void enter(int y, int x0, int x1)
    {
        for (int t = x0 / tileColumns; t <= x1 / tileColumns; ++t) {
            Tile& tile = tileAt(y / tileRows, t);
            if (tile.entered)
                continue;
            tile.entered = true;
            if (helped_)
                offerAround(y / tileRows, t);
        }
    }

    void offerAround(int tileRow, int tileColumn)
    {
        Tile* offers[(2 * offeredAround + 1) * (2 * offeredAround + 1)];
        int count = 0;
        for (int row = std::max(tileRow - offeredAround, 0);
             row <= std::min(tileRow + offeredAround, tileRowCount_ - 1); ++row) {
            for (int column = std::max(tileColumn - offeredAround, 0);
                 column <= std::min(tileColumn + offeredAround, tilesPerRow_ - 1); ++column) {
                Tile& tile = tileAt(row, column);
                if (!tile.offered) {
                    tile.offered = true;
                    offers[count++] = &tile;
                }
            }
        }
        if (count == 0)
            return;
        std::lock_guard lock(mutex_);
        offered_.insert(offered_.end(), offers, offers + count);
        changed_.notify_all();
    }

    // A helper's part: works out the rows nobody has begun of the tiles offered, the latest first
    // (nearest the flood), until the flood is over.
    void help()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return over_ || !offered_.empty(); });
            if (over_)
                return;
            Tile& tile = *offered_.back();
            offered_.pop_back();
            lock.unlock();
            const int rows = std::min(tileRows, height_ - tile.top);
            for (int r = 0; r < rows; ++r)
                claim(tile, r);
            lock.lock();
        }
    }

    // First column of the run of candidates that holds x.
    int runBegin(const Row& row, int x)
    {
        int w = x >> 6;
        const int bit = x & 63;
        uint64_t holes = ~candidates(row, w) & (bit == 63 ? ~0ULL : ((1ULL << (bit + 1)) - 1));
        while (holes == 0) {
            if (w == 0)
                return 0;
            holes = ~candidates(row, --w);
        }
        return w * 64 + (63 - __builtin_clzll(holes)) + 1;
    }

    // Last column of the run of candidates that holds x.
    int runEnd(const Row& row, int x)
    {
        int w = x >> 6;
        uint64_t holes = ~candidates(row, w) & (~0ULL << (x & 63));
        while (holes == 0) {
            if (++w == wordsPerRow_)
                return width_ - 1;
            holes = ~candidates(row, w);
        }
        return std::min(w * 64 + __builtin_ctzll(holes) - 1, width_ - 1);
    }

    // First candidate in columns from...to of the row, or -1.
    int nextCandidate(const Row& row, int from, int to)
    {
        if (from > to)
            return -1;
        int w = from >> 6;
        const int last = to >> 6;
        uint64_t c = candidates(row, w) & (~0ULL << (from & 63));
        while (c == 0) {
            if (++w > last)
                return -1;
            c = candidates(row, w);
        }
        const int x = w * 64 + __builtin_ctzll(c);
        return x <= to ? x : -1;
    }

    // Takes the run x0...x1 of the row (its candidates known), found from `from`, into the
    // region: its pixels are candidates no more.
    void take(const Row& row, int x0, int x1, const Span& from)
    {
        forEachWordOfSpan(x0, x1, [&](int w, uint64_t mask) {
            Tile& tile = *row.tiles[w / wordsPerTileRow];
            if (!tile.inRegion) {
                region_.blocks_[region_.blockIndex(row.y, w / wordsPerTileRow)] = tile.matches;
                tile.inRegion = true;
            }
            (*tile.candidates)[size_t(row.r * wordsPerTileRow + w % wordsPerTileRow)] &= ~mask;
            // A run of set bits.
            tile.candidateCount -= 64 - __builtin_clzll(mask) - __builtin_ctzll(mask);
            if (tile.candidateCount == 0 && tile.known == rowsOf(tile)) {
                // Nothing left to take: the flood reads no candidate in it again.
                spareBits_.push_back(tile.candidates);
                tile.candidates = &noCandidates_;
            }
        });
        minX_ = std::min(minX_, x0);
        maxX_ = std::max(maxX_, x1);
        minY_ = std::min(minY_, row.y);
        maxY_ = std::max(maxY_, row.y);
        work_ += workPerRun + x1 - x0 + 1;
        pending_.push_back(Pending{Span{row.y, x0, x1}, from.y, from.x0, from.x1});
    }

    // Takes the runs of candidates of row y that touch columns x0...x1, found from `from`.
    void scan(int y, int x0, int x1, const Span& from)
    {
        if (y < 0 || y >= height_ || x0 > x1)
            return;
        enter(y, x0, x1);
        const Row row = rowAt(y);
        for (int x = nextCandidate(row, x0, x1); x >= 0;) {
            const int end = runEnd(row, x);
            take(row, runBegin(row, x), end, from);
            x = nextCandidate(row, end + 1, x1);
        }
    }

    // Floods until nothing is pending or the work done reaches `until`.
    void flood(int64_t until)
    {
        // Each run is added to the region when found, so no pixel is taken twice. A pending run
        // looks for candidates in the row beyond it, and in the row it was found from where it
        // reaches past the run that found it (which took the rest).
        while (!pending_.empty() && work_ < until) {
            const Pending p = pending_.back();
            pending_.pop_back();
            const Span& run = p.run;
            if (p.from == run.y) {
                // The seed's run: both rows.
                scan(run.y - 1, run.x0, run.x1, run);
                scan(run.y + 1, run.x0, run.x1, run);
                continue;
            }
            scan(2 * run.y - p.from, run.x0, run.x1, run);
            scan(p.from, run.x0, std::min(run.x1, p.from0 - 1), run);
            scan(p.from, std::max(run.x0, p.from1 + 1), run.x1, run);
        }
    }

    const SeedMatcher matcher_;
    PixelRegion& region_;
    const int width_;
    const int height_;
    const int tilesPerRow_;
    const int wordsPerRow_;
    const int tileRowCount_;
    std::vector<Tile*> tiles_; // null where the flood has not come near
    ChunkedStore<Tile> madeTiles_;
    ChunkedStore<Bits> madeBits_;
    std::vector<Bits*> spareBits_;
    // Read, never written: the candidates of a tile that has none left.
    static inline Bits noCandidates_{};
    std::vector<Pending> pending_;
    int minX_ = INT_MAX, maxX_ = -1, minY_ = INT_MAX, maxY_ = -1;
    int64_t work_ = 0;
    bool helped_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Tile*> offered_;
    bool over_ = false;
};

PixelRegion similarRegion(const QImage& image, QPoint seed, double matchPercentage)
{
    const int width = image.width();
    const int height = image.height();
    PixelRegion region(width, height);
    if (width < 1 || height < 1 || !QRect(0, 0, width, height).contains(seed)
        || image.format() != QImage::Format_ARGB32_Premultiplied)
        return region;
    SimilarRegionFlood(image, seed, matchPercentage, region).run();
    return region;
}

QImage blankMaskBitmap(int width, int height)
{
    QImage mask(std::max(width, 1), std::max(height, 1), QImage::Format_Indexed8);
    if (mask.isNull())
        return mask;
    mask.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 255, 255, 255)});
    mask.fill(0);
    return mask;
}

namespace {

// Rows per band for work spread over the region's rows: bands of about a quarter of a
// megapixel of its bounds, fewer threads for a narrow region.
int rowsPerBand(const QRect& bounds) { return std::max(1, (1 << 18) / std::max(1, bounds.width())); }

}

QImage regionMask(const PixelRegion& region)
{
    const QRect bounds = region.bounds();
    if (bounds.isEmpty())
        return {};
    QImage mask(bounds.width(), bounds.height(), QImage::Format_Indexed8);
    if (mask.isNull())
        return mask;
    mask.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 255, 255, 255)});
    const ImageRows rows(mask);
    const size_t bytesPerLine = size_t(mask.bytesPerLine());
    ParallelStrips::runBands(bounds.height(), rowsPerBand(bounds), [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            uchar* line = rows.row<uchar>(i);
            std::memset(line, 0, bytesPerLine);
            forEachRun(region, bounds.top() + i, [&](int x0, int x1) {
                std::memset(line + (x0 - bounds.left()), 1, size_t(x1 - x0 + 1));
            });
        }
    });
    return mask;
}

namespace {

#ifdef __SSE2__
// Source-over of one translucent premultiplied colour onto four pixels, with the raster engine's
// rounding, eight channels at a time: c + (d·ia + (d·ia >> 8) + 128) >> 8.
class BlendFour {
public:
    explicit BlendFour(uint32_t colour)
        : inverseAlpha_(_mm_set1_epi16(short(255 - (colour >> 24))))
        , source_(_mm_set1_epi32(int(colour)))
    {
    }

    __m128i operator()(__m128i v) const
    {
        const __m128i zero = _mm_setzero_si128();
        return _mm_add_epi8(_mm_packus_epi16(scale(_mm_unpacklo_epi8(v, zero)), scale(_mm_unpackhi_epi8(v, zero))),
                            source_);
    }

private:
    __m128i scale(__m128i d) const
    {
        const __m128i t = _mm_mullo_epi16(d, inverseAlpha_);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
    }

    __m128i inverseAlpha_;
    __m128i source_;
};
#endif

// Source-over of one premultiplied colour onto count pixels.
void paintSpan(uint32_t* px, int count, uint32_t colour)
{
    if (colour >= 0xff000000u) {
        std::fill(px, px + count, colour);
        return;
    }
    int x = 0;
#ifdef __SSE2__
    const BlendFour blend(colour);
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + x), blend(v));
    }
#endif
    for (; x < count; ++x)
        px[x] = PixelBlend::sourceOver(colour, px[x]);
}

// Whether source-over of the colour changes any of count pixels.
bool spanChanges(const uint32_t* px, int count, uint32_t colour)
{
    if (colour >= 0xff000000u)
        return std::any_of(px, px + count, [colour](uint32_t p) { return p != colour; });
    int x = 0;
#ifdef __SSE2__
    const BlendFour blend(colour);
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(blend(v), v)) != 0xffff)
            return true;
    }
#endif
    for (; x < count; ++x) {
        if (PixelBlend::sourceOver(colour, px[x]) != px[x])
            return true;
    }
    return false;
}

// Paints the region's rows, rowOf(y) answering each row's pixels.
template <typename RowOf>
void paintRows(const PixelRegion& region, uint32_t colour, RowOf rowOf)
{
    const QRect bounds = region.bounds();
    ParallelStrips::runBands(bounds.height(), rowsPerBand(bounds), [&](int begin, int end) {
        for (int y = bounds.top() + begin; y < bounds.top() + end; ++y) {
            uint32_t* line = rowOf(y);
            forEachRun(region, y, [&](int x0, int x1) { paintSpan(line + x0, x1 - x0 + 1, colour); });
        }
    });
}

bool paints(const QImage& image, const PixelRegion& region, uint32_t colour)
{
    return image.width() == region.width() && image.height() == region.height()
        && image.format() == QImage::Format_ARGB32_Premultiplied && colour != 0 && !region.bounds().isEmpty();
}

}

void paintRegion(QImage& image, const PixelRegion& region, uint32_t premultipliedColor)
{
    if (!paints(image, region, premultipliedColor))
        return;
    const ImageRows rows(image);
    paintRows(region, premultipliedColor, [&](int y) { return rows.row<uint32_t>(y); });
}

bool paintRegion(const PixelRegion& region, uint32_t premultipliedColor, const std::function<uint32_t*(int y)>& row)
{
    const QRect bounds = region.bounds();
    if (premultipliedColor == 0 || bounds.isEmpty())
        return true;
    std::vector<uint32_t*> rows(size_t(bounds.height()));
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        rows[size_t(y - bounds.top())] = row(y);
        if (!rows[size_t(y - bounds.top())])
            return false;
    }
    paintRows(region, premultipliedColor, [&](int y) { return rows[size_t(y - bounds.top())]; });
    return true;
}

bool paintChangesAnything(const QImage& image, const PixelRegion& region, uint32_t premultipliedColor)
{
    if (!paints(image, region, premultipliedColor))
        return false;
    const QRect bounds = region.bounds();
    std::atomic<bool> changes{false};
    ParallelStrips::runBands(bounds.height(), rowsPerBand(bounds), [&](int begin, int end) {
        for (int y = bounds.top() + begin; y < bounds.top() + end && !changes.load(std::memory_order_relaxed); ++y) {
            const uint32_t* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            bool found = false;
            forEachRun(region, y, [&](int x0, int x1) {
                found = found || spanChanges(line + x0, x1 - x0 + 1, premultipliedColor);
            });
            if (found)
                changes.store(true, std::memory_order_relaxed);
        }
    });
    return changes.load();
}

}
