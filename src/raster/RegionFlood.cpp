#include "raster/RegionFlood.h"

#include "raster/PixelBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace RasterKernels {

PixelRegion::PixelRegion(int width, int height)
    : width_(std::max(width, 0))
    , height_(std::max(height, 0))
    , wordsPerRow_((width_ + 63) / 64)
    , bits_(size_t(wordsPerRow_) * size_t(height_), 0)
{
}

bool PixelRegion::contains(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return false;
    return (row(y)[x >> 6] >> (x & 63)) & 1;
}

void PixelRegion::addSpan(int y, int x0, int x1)
{
    uint64_t* words = row(y);
    const int w0 = x0 >> 6;
    const int w1 = x1 >> 6;
    const uint64_t head = ~0ULL << (x0 & 63);
    const uint64_t tail = ~0ULL >> (63 - (x1 & 63));
    if (w0 == w1) {
        words[w0] |= head & tail;
    } else {
        words[w0] |= head;
        std::fill(words + w0 + 1, words + w1, ~0ULL);
        words[w1] |= tail;
    }
    const QRect span(x0, y, x1 - x0 + 1, 1);
    bounds_ = bounds_.isEmpty() ? span : bounds_.united(span);
}

namespace {

// Decides, one row at a time, which pixels match the seed. The rows are worked out when the
// flood first reaches them, so a small region on a large canvas reads only a few rows.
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

        // Colour tolerance as a distance of fractions; compared here as a squared distance in
        // 8-bit steps, the largest integer square whose root still lies within it.
        const double tolerance = matchPercentage >= 0 ? std::min(matchPercentage, 100.0) * 1.732 / 100 : 0;
        const double steps = tolerance * 255;
        maxSquaredDistance_ = int64_t(std::floor(steps * steps));
        while (maxSquaredDistance_ > 0 && std::sqrt(double(maxSquaredDistance_)) / 255 > tolerance)
            --maxSquaredDistance_;
        while (std::sqrt(double(maxSquaredDistance_ + 1)) / 255 <= tolerance)
            ++maxSquaredDistance_;

        const double alphaLimit = matchPercentage / 100 >= 0.001 ? std::min(matchPercentage / 100, 1.0) : 0.001;
        maxAlpha_ = 0;
        while (maxAlpha_ < 255 && double(maxAlpha_ + 1) / 255 <= alphaLimit)
            ++maxAlpha_;
    }

    void computeRow(int y, uint64_t* words, int wordCount) const
    {
        const uint32_t* px = reinterpret_cast<const uint32_t*>(image_.constScanLine(y));
        const int width = image_.width();
        if (seedAlpha_ == 0) {
            const uint32_t limit = uint32_t(maxAlpha_);
            packRow(px, width, words, wordCount, [limit](uint32_t p) { return (p >> 24) <= limit; });
        } else {
            packOpaqueSeedRow(px, width, words, wordCount);
        }
    }

private:
    void packOpaqueSeedRow(const uint32_t* px, int width, uint64_t* words, int wordCount) const
    {
#ifdef __SSE2__
        // Four opaque pixels at a time: their straight colour is the stored one, and the
        // squared distance to the seed is two multiply-adds per pixel.
        const __m128i zero = _mm_setzero_si128();
        const __m128i seed = _mm_set_epi16(short(seedAlpha_), short(seedRed_), short(seedGreen_), short(seedBlue_),
                                           short(seedAlpha_), short(seedRed_), short(seedGreen_), short(seedBlue_));
        const __m128i limit = _mm_set1_epi32(int(std::min<int64_t>(maxSquaredDistance_, 1 << 30)) + 1);
        const __m128i alphaBits = _mm_set1_epi32(int(0xff000000u));
        for (int w = 0; w < wordCount; ++w) {
            const int begin = w * 64;
            const int count = std::min(64, width - begin);
            uint64_t bits = 0;
            int i = 0;
            for (; i + 4 <= count; i += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + begin + i));
                const __m128i opaque = _mm_cmpeq_epi32(_mm_and_si128(v, alphaBits), alphaBits);
                if (_mm_movemask_epi8(opaque) != 0xffff) {
                    for (int k = 0; k < 4; ++k)
                        bits |= uint64_t(matchesOpaque(px[begin + i + k])) << (i + k);
                    continue;
                }
                const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(v, zero), seed);
                const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(v, zero), seed);
                __m128i slo = _mm_madd_epi16(dlo, dlo);
                __m128i shi = _mm_madd_epi16(dhi, dhi);
                slo = _mm_add_epi32(slo, _mm_shuffle_epi32(slo, _MM_SHUFFLE(2, 3, 0, 1)));
                shi = _mm_add_epi32(shi, _mm_shuffle_epi32(shi, _MM_SHUFFLE(2, 3, 0, 1)));
                const __m128i sums = _mm_castps_si128(
                    _mm_shuffle_ps(_mm_castsi128_ps(slo), _mm_castsi128_ps(shi), _MM_SHUFFLE(2, 0, 2, 0)));
                const int near = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(sums, limit)));
                bits |= uint64_t(near) << i;
            }
            for (; i < count; ++i)
                bits |= uint64_t(matchesOpaque(px[begin + i])) << i;
            words[w] = bits;
        }
#else
        packRow(px, width, words, wordCount, [this](uint32_t p) { return matchesOpaque(p); });
#endif
    }

    template <typename Match>
    static void packRow(const uint32_t* px, int width, uint64_t* words, int wordCount, Match match)
    {
        for (int w = 0; w < wordCount; ++w) {
            const int begin = w * 64;
            const int count = std::min(64, width - begin);
            uint64_t bits = 0;
            for (int i = 0; i < count; ++i)
                bits |= uint64_t(match(px[begin + i])) << i;
            words[w] = bits;
        }
    }

    bool matchesOpaque(uint32_t p) const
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
    int64_t maxSquaredDistance_ = 0;
    int maxAlpha_ = 0;
};

// Row access for the flood: candidates are matching pixels not yet in the region.
struct FloodRows {
    const std::vector<uint64_t>& match;
    const PixelRegion& region;
    int words;
    int width;

    uint64_t candidates(int y, int w) const
    {
        return match[size_t(y) * size_t(words) + size_t(w)] & ~region.row(y)[w];
    }

    // First column of the run of candidates that holds x.
    int runBegin(int y, int x) const
    {
        int w = x >> 6;
        const int bit = x & 63;
        uint64_t holes = ~candidates(y, w) & (bit == 63 ? ~0ULL : ((1ULL << (bit + 1)) - 1));
        while (holes == 0) {
            if (w == 0)
                return 0;
            holes = ~candidates(y, --w);
        }
        return w * 64 + (63 - __builtin_clzll(holes)) + 1;
    }

    // Last column of the run of candidates that holds x.
    int runEnd(int y, int x) const
    {
        int w = x >> 6;
        uint64_t holes = ~candidates(y, w) & (~0ULL << (x & 63));
        while (holes == 0) {
            if (++w == words)
                return width - 1;
            holes = ~candidates(y, w);
        }
        return std::min(w * 64 + __builtin_ctzll(holes) - 1, width - 1);
    }

    // First candidate in columns from...to of row y, or -1.
    int nextCandidate(int y, int from, int to) const
    {
        if (from > to)
            return -1;
        int w = from >> 6;
        const int last = to >> 6;
        uint64_t c = candidates(y, w) & (~0ULL << (from & 63));
        while (c == 0) {
            if (++w > last)
                return -1;
            c = candidates(y, w);
        }
        const int x = w * 64 + __builtin_ctzll(c);
        return x <= to ? x : -1;
    }
};

struct Span {
    int y;
    int x0;
    int x1;
};

}

PixelRegion similarRegion(const QImage& image, QPoint seed, double matchPercentage)
{
    const int width = image.width();
    const int height = image.height();
    PixelRegion region(width, height);
    if (width < 1 || height < 1 || !QRect(0, 0, width, height).contains(seed)
        || image.format() != QImage::Format_ARGB32_Premultiplied)
        return region;

    const SeedMatcher matcher(image, seed, matchPercentage);
    const int words = region.wordsPerRow();
    std::vector<uint64_t> match(size_t(words) * size_t(height), 0);
    std::vector<uint8_t> rowReady(size_t(height), 0);
    auto ensureRow = [&](int y) {
        if (!rowReady[size_t(y)]) {
            matcher.computeRow(y, match.data() + size_t(y) * size_t(words), words);
            rowReady[size_t(y)] = 1;
        }
    };
    const FloodRows rows{match, region, words, width};

    // The seed always belongs to its own region.
    ensureRow(seed.y());
    match[size_t(seed.y()) * size_t(words) + size_t(seed.x() >> 6)] |= 1ULL << (seed.x() & 63);

    std::vector<Span> pending;
    const Span first{seed.y(), rows.runBegin(seed.y(), seed.x()), rows.runEnd(seed.y(), seed.x())};
    region.addSpan(first.y, first.x0, first.x1);
    pending.push_back(first);

    // Each span is added to the region when found, so no pixel is taken twice; a pending span
    // still has to look for matching runs in the rows above and below it.
    while (!pending.empty()) {
        const Span span = pending.back();
        pending.pop_back();
        for (const int y : {span.y - 1, span.y + 1}) {
            if (y < 0 || y >= height)
                continue;
            ensureRow(y);
            int x = rows.nextCandidate(y, span.x0, span.x1);
            while (x >= 0) {
                const Span found{y, rows.runBegin(y, x), rows.runEnd(y, x)};
                region.addSpan(found.y, found.x0, found.x1);
                pending.push_back(found);
                x = rows.nextCandidate(y, found.x1 + 1, span.x1);
            }
        }
    }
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

QImage regionMask(const PixelRegion& region)
{
    const QRect bounds = region.bounds();
    if (bounds.isEmpty())
        return {};
    QImage mask = blankMaskBitmap(bounds.width(), bounds.height());
    if (mask.isNull())
        return mask;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        uchar* line = mask.scanLine(y - bounds.top());
        forEachRun(region, y, [&](int x0, int x1) {
            std::memset(line + (x0 - bounds.left()), 1, size_t(x1 - x0 + 1));
        });
    }
    return mask;
}

namespace {

// Source-over of one translucent premultiplied colour onto count pixels.
void blendSpan(uint32_t* px, int count, uint32_t colour)
{
    int x = 0;
#ifdef __SSE2__
    // The raster engine's rounding, eight channels at a time: c + (d·ia + (d·ia >> 8) + 128) >> 8.
    const __m128i zero = _mm_setzero_si128();
    const __m128i inverseAlpha = _mm_set1_epi16(short(255 - (colour >> 24)));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i source = _mm_set1_epi32(int(colour));
    auto scale = [&](__m128i d) {
        const __m128i t = _mm_mullo_epi16(d, inverseAlpha);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
        const __m128i kept = _mm_packus_epi16(scale(_mm_unpacklo_epi8(v, zero)), scale(_mm_unpackhi_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + x), _mm_add_epi8(kept, source));
    }
#endif
    for (; x < count; ++x)
        px[x] = PixelBlend::sourceOver(colour, px[x]);
}

}

void paintRegion(QImage& image, const PixelRegion& region, uint32_t premultipliedColor)
{
    if (image.width() != region.width() || image.height() != region.height()
        || image.format() != QImage::Format_ARGB32_Premultiplied || premultipliedColor == 0)
        return;
    const QRect bounds = region.bounds();
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        forEachRun(region, y, [&](int x0, int x1) {
            if (premultipliedColor >= 0xff000000u)
                std::fill(line + x0, line + x1 + 1, premultipliedColor);
            else
                blendSpan(line + x0, x1 - x0 + 1, premultipliedColor);
        });
    }
}

}
