#include "models/pixels/ImageReduction.h"

#include "support/ImageRows.h"
#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image
                                                                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// One pixel of a halving: the mean of a 2 × 2 block, rounded as reduceRows rounds. Two channels a
// word: a sum of four bytes fits its 16 bits.
std::uint32_t halvedPixel(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    const std::uint32_t redBlue = (a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (d & 0x00ff00ffu)
        + 0x00020002u;
    const std::uint32_t alphaGreen = ((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) + ((c >> 8) & 0x00ff00ffu)
        + ((d >> 8) & 0x00ff00ffu) + 0x00020002u;
    return ((redBlue >> 2) & 0x00ff00ffu) | (((alphaGreen >> 2) & 0x00ff00ffu) << 8);
}

// A row of a halving from two whole rows of the image: the mean of each 2 × 2 block (of the
// last column's two pixels where the width is odd), rounded as reduceRows rounds.
void halveRow(const uchar* upperRow, const uchar* lowerRow, int width, std::uint32_t* out)
{
    const auto* upper = reinterpret_cast<const std::uint32_t*>(upperRow);
    const auto* lower = reinterpret_cast<const std::uint32_t*>(lowerRow);
    const int pairs = width / 2;
    int x = 0;
#if defined(__SSE2__)
    // Four blocks at a time, each channel summed in 16 bits: the same sums, rounded alike.
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    for (; x + 4 <= pairs; x += 4) {
        const __m128i upper0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 2 * x));
        const __m128i upper1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 2 * x + 4));
        const __m128i lower0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 2 * x));
        const __m128i lower1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 2 * x + 4));
        // Columns 0–1, 2–3, 4–5 and 6–7, the upper and lower pixel of each added.
        const __m128i columns01 = _mm_add_epi16(_mm_unpacklo_epi8(upper0, zero), _mm_unpacklo_epi8(lower0, zero));
        const __m128i columns23 = _mm_add_epi16(_mm_unpackhi_epi8(upper0, zero), _mm_unpackhi_epi8(lower0, zero));
        const __m128i columns45 = _mm_add_epi16(_mm_unpacklo_epi8(upper1, zero), _mm_unpacklo_epi8(lower1, zero));
        const __m128i columns67 = _mm_add_epi16(_mm_unpackhi_epi8(upper1, zero), _mm_unpackhi_epi8(lower1, zero));
        // Each block's left column plus its right one.
        const __m128i blocks01 = _mm_add_epi16(_mm_unpacklo_epi64(columns01, columns23),
                                               _mm_unpackhi_epi64(columns01, columns23));
        const __m128i blocks23 = _mm_add_epi16(_mm_unpacklo_epi64(columns45, columns67),
                                               _mm_unpackhi_epi64(columns45, columns67));
        const __m128i means01 = _mm_srli_epi16(_mm_add_epi16(blocks01, two), 2);
        const __m128i means23 = _mm_srli_epi16(_mm_add_epi16(blocks23, two), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(means01, means23));
    }
#endif
    for (; x < pairs; ++x)
        out[x] = halvedPixel(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
    if (width % 2) {
        const std::uint32_t a = upper[width - 1], c = lower[width - 1];
        const std::uint32_t redBlue = (a & 0x00ff00ffu) + (c & 0x00ff00ffu) + 0x00010001u;
        const std::uint32_t alphaGreen = ((a >> 8) & 0x00ff00ffu) + ((c >> 8) & 0x00ff00ffu) + 0x00010001u;
        out[pairs] = ((redBlue >> 1) & 0x00ff00ffu) | (((alphaGreen >> 1) & 0x00ff00ffu) << 8);
    }
}

// Rows [begin, end) of `rows` of reduced, written through out. image is premultiplied ARGB32.
void reduceRowRange(const QImage& image, int factor, const ImageRows& out, int reducedWidth,
                    const std::vector<int>& rows, int begin, int end)
{
    const int width = image.width();
    const int height = image.height();
    {
        std::vector<std::uint32_t> sums(size_t(reducedWidth) * 4);
        for (int k = begin; k < end; ++k) {
            const int ry = rows[size_t(k)];
            if (factor == 2 && 2 * ry + 1 < height) {
                halveRow(image.constScanLine(2 * ry), image.constScanLine(2 * ry + 1), width, out.row<std::uint32_t>(ry));
                continue;
            }
            std::fill(sums.begin(), sums.end(), 0);
            const int top = ry * factor;
            const int bottom = std::min(height, top + factor);
            for (int y = top; y < bottom; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
                std::uint32_t* s = sums.data();
                for (int left = 0; left < width; left += factor, s += 4) {
                    const int right = std::min(width, left + factor);
                    std::uint32_t a = 0, r = 0, g = 0, b = 0;
                    for (int x = left; x < right; ++x) {
                        const std::uint32_t p = row[x];
                        a += p >> 24;
                        r += (p >> 16) & 0xff;
                        g += (p >> 8) & 0xff;
                        b += p & 0xff;
                    }
                    s[0] += a;
                    s[1] += r;
                    s[2] += g;
                    s[3] += b;
                }
            }
            std::uint32_t* row = out.row<std::uint32_t>(ry);
            for (int rx = 0; rx < reducedWidth; ++rx) {
                const std::uint32_t count = std::uint32_t((std::min(width, (rx + 1) * factor) - rx * factor) * (bottom - top));
                const std::uint32_t* s = &sums[size_t(rx) * 4];
                const auto mean = [count](std::uint32_t sum) { return (sum + count / 2) / count; };
                row[rx] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
            }
        }
    }
}

// The given rows of reduced, in one parallel pass. image is premultiplied ARGB32; a shared
// reduced is copied first.
void reduceRows(const QImage& image, int factor, QImage& reduced, const std::vector<int>& rows)
{
    const ImageRows out(reduced);
    ParallelStrips::runBands(int(rows.size()), 4, [&](int begin, int end) {
        reduceRowRange(image, factor, out, reduced.width(), rows, begin, end);
    });
}

// A pixel pair of a row the level above has no partner row for (the image's last row where its
// height is odd): the mean of the two, or the pixel itself in the last column of an odd width,
// rounded as reduceRows rounds.
void halveLoneRow(const std::uint32_t* row, int width, std::uint32_t* out)
{
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const std::uint32_t a = row[2 * x], b = row[2 * x + 1];
        const std::uint32_t redBlue = (a & 0x00ff00ffu) + (b & 0x00ff00ffu) + 0x00010001u;
        const std::uint32_t alphaGreen = ((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) + 0x00010001u;
        out[x] = ((redBlue >> 1) & 0x00ff00ffu) | (((alphaGreen >> 1) & 0x00ff00ffu) << 8);
    }
    if (width % 2)
        out[pairs] = row[width - 1];
}

// Rows `rows` of level `times` (1 or more) of image (premultiplied ARGB32), written through out,
// in parallel or on this thread only.
void halveRows(const QImage& image, int times, const ImageRows& out, const std::vector<int>& rows, bool parallel)
{
    const auto band = [&](int begin, int end) {
        ImageReduction::RowHalving chain(image, times);
        for (int i = begin; i < end; ++i)
            chain.row(rows[size_t(i)], out.row<std::uint32_t>(rows[size_t(i)]));
    };
    if (parallel) {
        // Bands of a few megabytes of the image each: a level made from fewer rows than that is
        // made sooner here than handed to other threads.
        const qint64 bytesPerRow = qint64(image.bytesPerLine()) << times;
        ParallelStrips::runBands(int(rows.size()), int(std::max<qint64>(2, (2 << 20) / std::max<qint64>(1, bytesPerRow))),
                                 band);
    } else
        band(0, int(rows.size()));
}

// Level `times` of image (premultiplied ARGB32, times 1 or more), whole.
QImage halvedLevel(const QImage& image, int times, bool parallel)
{
    QImage level(ImageReduction::levelSize(image.size(), times), QImage::Format_ARGB32_Premultiplied);
    if (level.isNull())
        return QImage();
    std::vector<int> rows(size_t(level.height()));
    std::iota(rows.begin(), rows.end(), 0);
    halveRows(image, times, ImageRows(level), rows, parallel);
    return level;
}

// halved(), on this thread only: for work that is one of many running in parallel already.
QImage halvedHere(const QImage& image, int times)
{
    return times > 0 ? halvedLevel(image, times, false) : image;
}

}

namespace ImageReduction {

QSize reducedSize(QSize size, int factor)
{
    return QSize((size.width() + factor - 1) / factor, (size.height() + factor - 1) / factor);
}

QImage reducedCopy(const QImage& source, int factor)
{
    if (factor <= 1 || source.isNull())
        return source;
    const QImage image = premultiplied(source);
    QImage reduced(reducedSize(image.size(), factor), QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull())
        return QImage();
    std::vector<int> rows(size_t(reduced.height()));
    std::iota(rows.begin(), rows.end(), 0);
    reduceRows(image, factor, reduced, rows);
    return reduced;
}

QSize levelSize(QSize size, int level)
{
    for (int i = 0; i < level; ++i)
        size = reducedSize(size, 2);
    return size;
}

int levelFor(QSize size, QSizeF shown)
{
    int level = 0;
    for (QSize current = size; current.width() > 1 || current.height() > 1; ++level) {
        const QSize next = reducedSize(current, 2);
        if (next.width() < shown.width() || next.height() < shown.height())
            break;
        current = next;
    }
    return level;
}

int levelWithSide(QSize size, int side)
{
    int level = 0;
    for (QSize next = reducedSize(size, 2); std::max(next.width(), next.height()) >= side && next != size;
         next = reducedSize(next, 2)) {
        size = next;
        ++level;
    }
    return level;
}

QImage halved(const QImage& image, int times)
{
    if (image.isNull())
        return QImage();
    return times > 0 ? halvedLevel(premultiplied(image), times, true) : premultiplied(image);
}

QImage halvedRegion(const QImage& source, int times, const QRect& rect)
{
    if (source.isNull())
        return QImage();
    const QImage image = premultiplied(source);
    const QRect cut = rect & QRect(QPoint(0, 0), levelSize(image.size(), times));
    if (cut.isEmpty())
        return QImage();
    // The image's pixels under the rectangle: whole blocks, cut only at the image's own edges.
    const int left = cut.left() << times;
    const int top = cut.top() << times;
    const int right = std::min(image.width(), (cut.right() + 1) << times);
    const int bottom = std::min(image.height(), (cut.bottom() + 1) << times);
    const QImage under(image.constBits() + qsizetype(top) * image.bytesPerLine() + qsizetype(left) * 4,
                       right - left, bottom - top, image.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    // Reading only, from memory the image holds while this runs; the level made is new memory.
    QImage region = halved(under, times);
    if (times == 0)
        region = region.copy();
    return region;
}

std::vector<std::pair<int, int>> halvedRows(const std::vector<std::pair<int, int>>& changedRows, int imageHeight,
                                            int times)
{
    std::vector<std::pair<int, int>> rows;
    for (auto [first, last] : changedRows) {
        first = std::clamp(first, 0, imageHeight);
        last = std::clamp(last, first, imageHeight);
        if (first < last)
            rows.emplace_back(first >> times, ((last - 1) >> times) + 1);
    }
    // Neighbouring ranges may share a level row.
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& range : rows) {
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

QImage updatedHalving(const QImage& kept, const QImage& image, int times,
                      const std::vector<std::pair<int, int>>& changedRows)
{
    if (image.isNull() || kept.size() != levelSize(image.size(), times)
        || kept.format() != QImage::Format_ARGB32_Premultiplied)
        return QImage();
    if (times == 0)
        return premultiplied(image);
    const QImage source = premultiplied(image);
    if (source.isNull())
        return QImage();
    std::vector<int> rows;
    for (const auto& [first, last] : halvedRows(changedRows, image.height(), times))
        for (int y = first; y < last; ++y)
            rows.push_back(y);
    // A copy of the level in memory that is ready to write to: the edit's rows are made again
    // in it, the others are copied from the kept level.
    QImage updated = LargeImageAllocation::premultipliedImage(kept.width(), kept.height());
    if (updated.isNull())
        return QImage();
    const ImageRows out(updated);
    const size_t rowBytes = size_t(kept.width()) * 4;
    // The kept rows are copied on several threads: a fine level of a large image is tens of
    // megabytes, whatever the edit changed.
    if (rows.size() < size_t(kept.height())) {
        std::vector<char> remade(size_t(kept.height()), 0);
        for (const int y : rows)
            remade[size_t(y)] = 1;
        ParallelStrips::runBands(kept.height(), 64, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                if (!remade[size_t(y)])
                    std::memcpy(out.row<uchar>(y), kept.constScanLine(y), rowBytes);
            }
        });
    }
    halveRows(source, times, out, rows, true);
    return updated;
}

RowHalving::RowHalving(const QImage& image, int times) : image_(image), times_(times)
{
    QSize size = image.size();
    sizes_.push_back(size);
    for (int k = 1; k <= times; ++k) {
        size = reducedSize(size, 2);
        sizes_.push_back(size);
    }
    // Level k (between the image and the last) holds at most 2^(times - k) rows at once.
    scratch_.resize(size_t(times) + 1);
    for (int k = 1; k < times; ++k)
        scratch_[size_t(k)].resize(size_t(sizes_[size_t(k)].width()) << (times - k));
}

void RowHalving::row(int y, std::uint32_t* out)
{
    for (int k = 1; k <= times_; ++k) {
        const int shift = times_ - k;
        const int first = y << shift;
        const int end = std::min(sizes_[size_t(k)].height(), (y + 1) << shift);
        const int finerHeight = sizes_[size_t(k) - 1].height();
        const int finerWidth = sizes_[size_t(k) - 1].width();
        for (int r = first; r < end; ++r) {
            std::uint32_t* target = k == times_ ? out : rowOf(k, r - first);
            const std::uint32_t* upper = finerRow(k - 1, 2 * r, first);
            if (2 * r + 1 < finerHeight)
                halveRow(reinterpret_cast<const uchar*>(upper),
                         reinterpret_cast<const uchar*>(finerRow(k - 1, 2 * r + 1, first)), finerWidth, target);
            else
                halveLoneRow(upper, finerWidth, target);
        }
    }
}

std::uint32_t* RowHalving::rowOf(int level, int index)
{
    return scratch_[size_t(level)].data() + size_t(sizes_[size_t(level)].width()) * size_t(index);
}

const std::uint32_t* RowHalving::finerRow(int level, int r, int first)
{
    if (level == 0)
        return reinterpret_cast<const std::uint32_t*>(image_.constScanLine(r));
    return rowOf(level, r - 2 * first);
}

BandedHalving::BandedHalving(QSize imageSize, int times) : size_(imageSize), times_(times)
{
    if (times < 1 || imageSize.isEmpty())
        return;
    level_ = QImage(levelSize(imageSize, times), QImage::Format_ARGB32_Premultiplied);
    if (!level_.isNull())
        levelBits_ = level_.bits();
}

std::uint32_t* BandedHalving::setAside(int block)
{
    const std::lock_guard lock(mutex_);
    std::vector<std::uint32_t>& rows = setAside_[block];
    if (rows.empty())
        rows.resize(size_t(size_.width()) << times_);
    return rows.data();
}

void BandedHalving::add(int firstRow, const QImage& rows)
{
    if (isNull() || rows.isNull() || rows.width() != size_.width()
        || rows.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const int height = size_.height();
    const int block = 1 << times_;
    const int top = std::max(0, firstRow);
    const int bottom = std::min(height, firstRow + rows.height());
    if (top >= bottom)
        return;
    const qsizetype levelBytesPerLine = level_.bytesPerLine();
    // The whole blocks in the band (the last block of the image is whole at the image's end).
    const int firstBlock = (top + block - 1) >> times_;
    const int endBlock = bottom == height ? (height + block - 1) >> times_ : bottom >> times_;
    int innerTop = top, innerBottom = top;
    if (firstBlock < endBlock) {
        innerTop = firstBlock << times_;
        innerBottom = std::min(height, endBlock << times_);
        const QImage inner(rows.constScanLine(innerTop - firstRow), rows.width(), innerBottom - innerTop,
                           rows.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        const QImage reduced = halvedHere(inner, times_);
        if (reduced.isNull())
            return;
        const qsizetype rowBytes = qsizetype(reduced.width()) * 4;
        for (int y = 0; y < reduced.height(); ++y)
            std::copy_n(reduced.constScanLine(y), rowBytes, levelBits_ + levelBytesPerLine * (firstBlock + y));
    }
    // The rest belongs to blocks other bands share.
    const size_t rowPixels = size_t(size_.width());
    for (int y = top; y < bottom; ++y) {
        if (y == innerTop && innerBottom > innerTop) {
            y = innerBottom - 1;
            continue;
        }
        std::uint32_t* aside = setAside(y >> times_) + rowPixels * size_t(y & (block - 1));
        std::copy_n(reinterpret_cast<const std::uint32_t*>(rows.constScanLine(y - firstRow)), rowPixels, aside);
    }
}

QImage BandedHalving::finish()
{
    if (isNull())
        return QImage();
    const std::lock_guard lock(mutex_);
    const int block = 1 << times_;
    for (const auto& [index, rows] : setAside_) {
        const int first = index << times_;
        const QImage under(reinterpret_cast<const uchar*>(rows.data()), size_.width(),
                           std::min(block, size_.height() - first), qsizetype(size_.width()) * 4,
                           QImage::Format_ARGB32_Premultiplied);
        const QImage reduced = halvedHere(under, times_);
        if (reduced.isNull())
            return QImage();
        std::copy_n(reduced.constScanLine(0), qsizetype(reduced.width()) * 4,
                    levelBits_ + level_.bytesPerLine() * index);
    }
    setAside_.clear();
    return level_;
}

}
