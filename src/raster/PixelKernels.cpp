/*
 * Inverts, mirrors, cuts out and erases premultiplied pixels a row at a time, optionally weighed
 * by a mask. The image functions check the format, clip or reject the area, convert the mask so
 * that its alpha sits in the top byte, and then walk the rows. Those that fill a caller's result
 * image get it from prepareResult first; those that work in place rely on scanLine to unshare the
 * pixels before the first write. The masked mirror chains the others: croppedPixels, then
 * clearPixels, then the reversed cut drawn over the rest.
 */
#include "raster/PixelKernels.h"

#include "raster/PixelBlend.h"
#include "support/LargeImageAllocation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace RasterKernels {

namespace {

bool isPremultipliedArgb(const QImage& image)
{
    return !image.isNull() && image.format() == QImage::Format_ARGB32_Premultiplied;
}

const uint32_t* constLine(const QImage& image, int y)
{
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y));
}

// scanLine detaches a shared image, so the first call may copy all its pixels; call this only once
// a write is certain.
uint32_t* line(QImage& image, int y)
{
    return reinterpret_cast<uint32_t*>(image.scanLine(y));
}

// a − v for each colour channel (0 where v exceeds a), alpha kept.
inline uint32_t invertPixel(uint32_t p)
{
    const uint32_t a = p >> 24;
    uint32_t out = p & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = (p >> shift) & 0xff;
        // The clamp keeps bad premultiplied data from wrapping into the neighbouring channel. With
        // valid data, 0x80204060 becomes 0x80604020.
        out |= (v > a ? 0 : a - v) << shift;
    }
    return out;
}

// round(v + w / 255 × (i − v)), halves away from zero; the numerator is never negative.
inline uint32_t towardInverse(uint32_t v, uint32_t inverse, uint32_t w)
{
    const int numerator = int(v) * 255 + int(w) * (int(inverse) - int(v));
    // Adding half the divisor before dividing rounds to nearest. For v = 200, inverse = 55, w =
    // 128 the numerator is 32440, and (64880 + 255) / 510 gives 127.
    return uint32_t((2 * numerator + 255) / 510);
}

inline uint32_t invertPixelByWeight(uint32_t p, uint32_t w)
{
    const uint32_t a = p >> 24;
    uint32_t out = p & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = (p >> shift) & 0xff;
        out |= towardInverse(v, v > a ? 0 : a - v, w) << shift;
    }
    return out;
}

}

uint32_t invertRow(const uint32_t* src, uint32_t* dst, int count)
{
    int x = 0;
    uint32_t alphaSeen = 0;
#ifdef __SSE2__
    const __m128i alphaMask = _mm_set1_epi32(int(0xff000000u));
    __m128i seen = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i a = _mm_srli_epi32(p, 24);
        // Alpha is repeated in the three colour bytes and the top byte stays 0, so one saturating
        // byte subtraction inverts all channels, stopping at 0 just as invertPixel does. The four
        // pixels are loaded before the store, which is what lets dst be src.
        const __m128i a3 = _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_slli_epi32(a, 16));
        const __m128i colour = _mm_andnot_si128(alphaMask, p);
        const __m128i alpha = _mm_and_si128(p, alphaMask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(_mm_subs_epu8(a3, colour), alpha));
        seen = _mm_or_si128(seen, alpha);
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), seen);
    alphaSeen = lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
    // Finishes the last zero to three pixels, or the whole row without SSE2.
    for (; x < count; ++x) {
        alphaSeen |= src[x] & 0xff000000u;
        dst[x] = invertPixel(src[x]);
    }
    return alphaSeen;
}

void reverseRow(const uint32_t* src, uint32_t* dst, int count)
{
    int x = 0;
#ifdef __SSE2__
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        // Each block of four is reversed and stored from the far end. With count = 6, src 0 to 3
        // land in dst 5 to 2, and the loop below puts src 4 and 5 in dst 1 and 0.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + count - x - 4), _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; x < count; ++x)
        dst[count - 1 - x] = src[x];
}

bool prepareResult(const QImage& source, QImage& result)
{
    // A reused buffer keeps its old pixels, so the caller must overwrite each one. A result that
    // shares its pixels is replaced, not written, which leaves the other holders' image alone.
    if (result.size() == source.size() && result.format() == QImage::Format_ARGB32_Premultiplied
        && result.isDetached())
        return true;
    // A layer-sized result written in fresh memory pays a page fault every few kilobytes, more
    // than the work itself; the large-image allocator hands out memory that is ready.
    result = LargeImageAllocation::premultipliedImage(source.width(), source.height());
    return !result.isNull();
}

bool invertColorsInto(const QImage& source, QImage& result)
{
    if (!isPremultipliedArgb(source) || !prepareResult(source, result))
        return false;
    uint32_t alphaSeen = 0;
    for (int y = 0; y < source.height(); ++y)
        alphaSeen |= invertRow(constLine(source, y), line(result, y), source.width());
    // False also covers a wholly transparent source, and by then the result has been written; only
    // the return value tells whether it is of use.
    return alphaSeen != 0;
}

std::optional<QImage> invertedColors(const QImage& source)
{
    QImage result;
    if (!invertColorsInto(source, result))
        return std::nullopt;
    return result;
}

bool invertColors(QImage& image, const QRect& area, const QImage* weights)
{
    if (!isPremultipliedArgb(image))
        return false;
    const QRect clipped = area.intersected(image.rect());
    if (clipped.isEmpty())
        return false;
    QImage weightAlpha;
    if (weights) {
        weightAlpha = weights->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The size is compared with the unclipped area because weights are indexed from the area's
        // own corner: with an area starting at x = -10, image column 0 reads weight column 10.
        if (weightAlpha.size() != area.size())
            return false;
    }

    // Decide first whether any pixel qualifies, so a false answer leaves the image untouched
    // (and shared buffers undetached).
    bool any = false;
    for (int y = clipped.top(); y <= clipped.bottom() && !any; ++y) {
        const uint32_t* px = constLine(image, y);
        const uint32_t* w = weights ? constLine(weightAlpha, y - area.top()) : nullptr;
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if ((px[x] >> 24) != 0 && (!w || (w[x - area.left()] >> 24) != 0)) {
                any = true;
                break;
            }
        }
    }
    if (!any)
        return false;

    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        uint32_t* px = line(image, y);
        if (!weights) {
            invertRow(px + clipped.left(), px + clipped.left(), clipped.width());
            continue;
        }
        const uint32_t* w = constLine(weightAlpha, y - area.top());
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const uint32_t weight = w[x - area.left()] >> 24;
            if (weight == 0 || (px[x] >> 24) == 0)
                continue;
            // At weight 255 the weighted formula comes to the plain inverse as well, so this is
            // only the quicker way to the same bytes.
            px[x] = weight == 255 ? invertPixel(px[x]) : invertPixelByWeight(px[x], weight);
        }
    }
    return true;
}

void mirrorInto(const QImage& source, QImage& result, bool horizontal)
{
    // The result must not be the source object itself: it would pass for reusable, and rows would
    // be overwritten before they are read.
    if (!isPremultipliedArgb(source) || !prepareResult(source, result))
        return;
    const int width = source.width();
    const int height = source.height();
    for (int y = 0; y < height; ++y) {
        if (horizontal) {
            reverseRow(constLine(source, y), line(result, y), width);
        } else {
            std::memcpy(line(result, y), constLine(source, height - 1 - y), size_t(width) * 4);
        }
    }
}

QImage mirroredImage(const QImage& source, bool horizontal)
{
    QImage result;
    mirrorInto(source, result, horizontal);
    return result;
}

void mirrorArea(QImage& image, const QRect& area, bool horizontal)
{
    // An area reaching outside the image is refused, not clipped, since clipping would move the
    // axis it is mirrored about.
    if (!isPremultipliedArgb(image) || area.isEmpty() || !image.rect().contains(area))
        return;
    const int width = area.width();
    const size_t rowBytes = size_t(width) * 4;
    if (horizontal) {
        // reverseRow cannot work on overlapping rows, so each row passes through this one-row
        // buffer.
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (int y = area.top(); y <= area.bottom(); ++y) {
            uint32_t* px = line(image, y) + area.left();
            std::memcpy(row.data(), px, rowBytes);
            reverseRow(row.data(), px, width);
        }
        return;
    }
    // Rows are swapped in pairs from the outside in; of five rows, 0 and 4 then 1 and 3 change
    // places and the middle one stays. Fetching the upper row has already detached the image, so
    // fetching the lower one does not move the pixels under it.
    for (int top = area.top(), bottom = area.bottom(); top < bottom; ++top, --bottom) {
        uint32_t* upper = line(image, top) + area.left();
        uint32_t* lower = line(image, bottom) + area.left();
        std::swap_ranges(upper, upper + width, lower);
    }
}

void mirrorSelectedPixels(QImage& image, const QRect& area, const QImage* mask, bool horizontal)
{
    if (!isPremultipliedArgb(image) || area.isEmpty() || !image.rect().contains(area))
        return;
    // Without a mask nothing is cut out: the pixels are swapped where they are. A cut of the whole
    // image would be the image itself, shared, and the first write below would then copy the
    // image away from the memory the caller reads it back from (an edit's rows).
    if (!mask) {
        mirrorArea(image, area, horizontal);
        return;
    }
    // The cut-out pixels (a copy, as every masked cut is), then what the cut leaves behind.
    const QImage cut = croppedPixels(image, area, mask);
    // The cut must be taken before this, as the pixels are gone afterwards. Both use the same
    // mask: at alpha 128 an opaque pixel puts 128 into the cut and leaves 127 behind.
    clearPixels(image, area, mask);
    const int width = area.width();
    const int height = area.height();
    for (int j = 0; j < height; ++j) {
        const uint32_t* from = constLine(cut, horizontal ? j : height - 1 - j);
        uint32_t* to = line(image, area.top() + j) + area.left();
        for (int i = 0; i < width; ++i)
            to[i] = PixelBlend::sourceOver(from[horizontal ? width - 1 - i : i], to[i]);
    }
}

QImage croppedPixels(const QImage& source, const QRect& area, const QImage* mask)
{
    if (!isPremultipliedArgb(source))
        return {};
    // The whole image unmasked is the image itself, shared: a copy of a large layer would cost a
    // page fault every 4 KiB before anyone changes a pixel of it.
    if (!mask && area == source.rect())
        return source;
    // Parts of the area outside the image come out transparent, so the copy keeps the area's size
    // and the mask can be read from (0, 0).
    QImage result = source.copy(area);
    if (!mask || result.isNull())
        return result;
    const QImage alpha = mask->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A mask of another size is not applied and the copy comes back unweighed; clearPixels erases
    // nothing in that case.
    if (alpha.size() != area.size())
        return result;
    const int width = result.width();
    const int height = result.height();
    for (int y = 0; y < height; ++y) {
        uint32_t* px = line(result, y);
        const uint32_t* m = constLine(alpha, y);
        for (int x = 0; x < width; ++x)
            px[x] = PixelBlend::mulPixel(px[x], m[x] >> 24);
    }
    return result;
}

void clearPixels(QImage& image, const QRect& area, const QImage* mask)
{
    if (!isPremultipliedArgb(image))
        return;
    const QRect clipped = area.intersected(image.rect());
    if (clipped.isEmpty())
        return;
    QImage alpha;
    if (mask) {
        alpha = mask->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (alpha.size() != area.size())
            return;
    }
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        uint32_t* px = line(image, y);
        if (!mask) {
            // QRect's right() is the last column inside, hence the + 1 for the end of the fill.
            std::fill(px + clipped.left(), px + clipped.right() + 1, 0u);
            continue;
        }
        const uint32_t* m = constLine(alpha, y - area.top());
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            px[x] = PixelBlend::destinationOut(px[x], m[x - area.left()] >> 24);
    }
}

}
