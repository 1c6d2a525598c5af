#include "raster/ColorRemovalKernel.h"

#include "raster/PixelBlend.h"
#include "raster/PixelKernels.h"
#include "support/ImageRows.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace RasterKernels {

namespace {

// The smallest non-negative double q for which holds(q) is true, for a test that is false up to
// some q and true from there on; infinity when it is never true for a finite q.
template <typename Test>
double firstHolding(Test holds)
{
    if (holds(0.0))
        return 0.0;
    if (!holds(std::numeric_limits<double>::max()))
        return std::numeric_limits<double>::infinity();
    // Non-negative doubles order like their bit patterns.
    uint64_t low = std::bit_cast<uint64_t>(0.0);
    uint64_t high = std::bit_cast<uint64_t>(std::numeric_limits<double>::max());
    while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        if (holds(std::bit_cast<double>(middle)))
            high = middle;
        else
            low = middle;
    }
    return std::bit_cast<double>(high);
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

int64_t ceilToInt(double threshold) { return int64_t(std::ceil(std::min(threshold, 1e12))); }

// The rule of colour removal for one pixel. Every decision depends on the squared distance q of
// the pixel's straight colour from the target: the new alpha k·√q grows with it, so "made
// transparent" and "kept" are thresholds on q, found once with the very expression the
// un-blending evaluates. For a target of whole 8-bit values q is an integer and the decisions
// need integers only; the un-blending itself is the double arithmetic as written, which SIMD
// lanes evaluate bit for bit as scalar code does.
class ColorRemover {
public:
    explicit ColorRemover(const ColorRemoval& removal)
        : tr_(std::clamp(finiteOr(removal.red, 0), 0.0, 255.0))
        , tg_(std::clamp(finiteOr(removal.green, 0), 0.0, 255.0))
        , tb_(std::clamp(finiteOr(removal.blue, 0), 0.0, 255.0))
        , k_(std::clamp(finiteOr(removal.tolerance, 0), 0.0, 20.0))
        , h_(std::clamp(finiteOr(removal.threshold, 0), 0.0, 255.0))
        , straight_(PixelBlend::straightTable())
    {
        // A colour read from an 8-bit pixel comes back as whole values give or take rounding in
        // its last bits; it is taken as the whole value it stands for.
        for (double* t : {&tr_, &tg_, &tb_}) {
            if (std::abs(*t - std::round(*t)) < 1e-9)
                *t = std::round(*t);
        }
        integral_ = tr_ == std::floor(tr_) && tg_ == std::floor(tg_) && tb_ == std::floor(tb_);
        itr_ = int(tr_);
        itg_ = int(tg_);
        itb_ = int(tb_);
        clearBelow_ = firstHolding([&](double q) { return !(newAlpha(q) <= h_); });
        clearBelowInt_ = ceilToInt(clearBelow_);
        for (size_t a = 0; a < 256; ++a) {
            keepFrom_[a] = firstHolding([&](double q) { return double(a) <= newAlpha(q); });
            keepFromInt_[a] = ceilToInt(keepFrom_[a]);
        }
    }

    void applyRow(const uint32_t* from, uint32_t* to, int width, bool& written) const
    {
        int x = 0;
#ifdef __SSE2__
        if (integral_) {
            for (; x + 4 <= width; x += 4)
                applyFourSimd(from + x, to + x, written);
        }
#endif
        for (; x < width; ++x)
            to[x] = apply(from[x], written);
    }

private:
    // The pixel's new value; written tells whether the rule writes it.
    uint32_t apply(uint32_t p, bool& written) const
    {
        const uint32_t a = p >> 24;
        uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (a != 255) {
            r = PixelBlend::straightChannel(straight_, a, r);
            g = PixelBlend::straightChannel(straight_, a, g);
            b = PixelBlend::straightChannel(straight_, a, b);
        }
        double q = 0;
        if (integral_) {
            const int dr = int(r) - itr_, dg = int(g) - itg_, db = int(b) - itb_;
            const int64_t qi = dr * dr + dg * dg + db * db;
            if (qi < clearBelowInt_) {
                written = true;
                return 0;
            }
            if (qi >= keepFromInt_[a])
                return p;
            q = double(qi);
        } else {
            const double dr = double(r) - tr_, dg = double(g) - tg_, db = double(b) - tb_;
            q = dr * dr + dg * dg + db * db;
            if (q < clearBelow_) {
                written = true;
                return 0;
            }
            if (q >= keepFrom_[a])
                return p;
        }
        return unblend(p, r, g, b, q, written);
    }

    double newAlpha(double squaredDistance) const { return k_ * std::sqrt(squaredDistance); }

    // The alpha byte of a new alpha on the 0...255 scale: halves away from zero.
    static int alphaByte(double clampedAlpha)
    {
        int byte = int(clampedAlpha);
        if (clampedAlpha - byte >= 0.5)
            ++byte;
        return byte;
    }

    // The colour that, at the new alpha over the target colour, gives this one.
    uint32_t unblend(uint32_t p, uint32_t r, uint32_t g, uint32_t b, double q, bool& written) const
    {
        const double alphaValue = newAlpha(q);
        const double fraction = alphaValue / 255;
        if (!(fraction > 0))
            return p;
        // Clamped first, the conversion truncates toward zero as the rule asks.
        auto channel = [fraction](double c, double t) {
            return int(std::clamp((c - t * (1 - fraction)) / fraction, 0.0, 255.0));
        };
        written = true;
        return qPremultiply(qRgba(channel(r, tr_), channel(g, tg_), channel(b, tb_),
                                  alphaByte(std::clamp(alphaValue, 0.0, 255.0))));
    }

#ifdef __SSE2__
    // Four pixels; opaque ones decided and un-blended in SIMD lanes, the others one by one.
    void applyFourSimd(const uint32_t* from, uint32_t* to, bool& written) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i alphaBits = _mm_set1_epi32(int(0xff000000u));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alphaBits), alphaBits)) != 0xffff) {
            for (int i = 0; i < 4; ++i)
                to[i] = apply(from[i], written);
            return;
        }
        // Squared distances of opaque pixels: straight colour = stored colour, alpha difference 0.
        const __m128i target = _mm_set_epi16(255, short(itr_), short(itg_), short(itb_), 255, short(itr_),
                                             short(itg_), short(itb_));
        const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(v, zero), target);
        const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(v, zero), target);
        __m128i slo = _mm_madd_epi16(dlo, dlo);
        __m128i shi = _mm_madd_epi16(dhi, dhi);
        slo = _mm_add_epi32(slo, _mm_shuffle_epi32(slo, _MM_SHUFFLE(2, 3, 0, 1)));
        shi = _mm_add_epi32(shi, _mm_shuffle_epi32(shi, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i q = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(slo), _mm_castsi128_ps(shi), _MM_SHUFFLE(2, 0, 2, 0)));

        const __m128i clearBelow = _mm_set1_epi32(int(std::min<int64_t>(clearBelowInt_, INT32_MAX)));
        const __m128i keepFrom = _mm_set1_epi32(int(std::min<int64_t>(keepFromInt_[255], INT32_MAX)));
        const int cleared = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(q, clearBelow)));
        const int kept = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(keepFrom, q))) ^ 0xf;
        if (kept == 0xf) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
            return;
        }
        if (cleared == 0xf) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), zero);
            written = true;
            return;
        }

        alignas(16) int32_t red[4], green[4], blue[4], alpha[4];
        unblendLanes(q, v, red, green, blue, alpha);
        for (int i = 0; i < 4; ++i) {
            if (cleared & (1 << i)) {
                to[i] = 0;
                written = true;
            } else if (kept & (1 << i)) {
                to[i] = from[i];
            } else if (alpha[i] < 0) {
                to[i] = from[i]; // no alpha to un-blend at
            } else {
                to[i] = qPremultiply(qRgba(red[i], green[i], blue[i], alpha[i]));
                written = true;
            }
        }
    }

    // unblend's arithmetic for four opaque pixels, two per register: alpha −1 marks a lane
    // without a positive new alpha.
    void unblendLanes(__m128i q, __m128i v, int32_t* red, int32_t* green, int32_t* blue, int32_t* alpha) const
    {
        const __m128i low = _mm_set1_epi32(0xff);
        const __m128i channels[3] = {_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                     _mm_and_si128(_mm_srli_epi32(v, 8), low), _mm_and_si128(v, low)};
        const __m128d targets[3] = {_mm_set1_pd(tr_), _mm_set1_pd(tg_), _mm_set1_pd(tb_)};
        int32_t* outs[3] = {red, green, blue};
        const __m128d k = _mm_set1_pd(k_);
        const __m128d full = _mm_set1_pd(255);
        const __m128d one = _mm_set1_pd(1);
        const __m128d none = _mm_setzero_pd();
        for (int half = 0; half < 2; ++half) {
            auto lanes = [half](__m128i x) { return half ? _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 2, 3, 2)) : x; };
            const __m128d alphaValue = _mm_mul_pd(k, _mm_sqrt_pd(_mm_cvtepi32_pd(lanes(q))));
            const __m128d fraction = _mm_div_pd(alphaValue, full);
            const __m128d keep = _mm_sub_pd(one, fraction);
            for (int c = 0; c < 3; ++c) {
                const __m128d colour = _mm_cvtepi32_pd(lanes(channels[c]));
                const __m128d value = _mm_div_pd(_mm_sub_pd(colour, _mm_mul_pd(targets[c], keep)), fraction);
                alignas(16) int32_t whole[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(whole),
                                _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(value, none), full)));
                outs[c][2 * half] = whole[0];
                outs[c][2 * half + 1] = whole[1];
            }
            alignas(16) double alphas[2], fractions[2];
            _mm_store_pd(alphas, alphaValue);
            _mm_store_pd(fractions, fraction);
            for (int i = 0; i < 2; ++i)
                alpha[2 * half + i] = fractions[i] > 0 ? alphaByte(std::clamp(alphas[i], 0.0, 255.0)) : -1;
        }
    }
#endif

    double tr_, tg_, tb_, k_, h_;
    const uint8_t* straight_;
    bool integral_ = false;
    int itr_ = 0, itg_ = 0, itb_ = 0;
    double clearBelow_ = 0; // q below it: made transparent
    int64_t clearBelowInt_ = 0;
    std::array<double, 256> keepFrom_{}; // q from it on: kept, per alpha byte
    std::array<int64_t, 256> keepFromInt_{};
};

}

std::optional<QImage> colorRemoved(const QImage& source, const ColorRemoval& removal)
{
    QImage result;
    if (!removeColorInto(source, result, removal))
        return std::nullopt;
    return result;
}

bool removeColorInto(const QImage& source, QImage& result, const ColorRemoval& removal)
{
    if (source.isNull() || source.format() != QImage::Format_ARGB32_Premultiplied || !prepareResult(source, result))
        return false;
    const ColorRemover remover(removal);
    const int width = source.width();
    const ImageRows rows(result);
    std::atomic<bool> anyWritten{false};
    // A layer of a camera's photo takes the better part of a second on one thread.
    ParallelStrips::runBands(source.height(), 64, [&](int first, int last) {
        bool written = false;
        for (int y = first; y < last; ++y) {
            remover.applyRow(reinterpret_cast<const uint32_t*>(source.constScanLine(y)), rows.row<uint32_t>(y), width,
                             written);
        }
        if (written)
            anyWritten.store(true, std::memory_order_relaxed);
    });
    return anyWritten.load();
}

}
