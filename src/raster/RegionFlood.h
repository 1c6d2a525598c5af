#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

namespace RasterKernels {

// A set of pixels of a W × H image: one bit per pixel, each row padded to whole 64-bit words,
// bit x % 64 of word x / 64 standing for column x.
class PixelRegion {
public:
    PixelRegion() = default;
    PixelRegion(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int wordsPerRow() const { return wordsPerRow_; }
    // The smallest rectangle holding every pixel of the region; empty for an empty region.
    QRect bounds() const { return bounds_; }

    bool contains(int x, int y) const;
    const uint64_t* row(int y) const { return bits_.data() + size_t(y) * size_t(wordsPerRow_); }
    uint64_t* row(int y) { return bits_.data() + size_t(y) * size_t(wordsPerRow_); }

    // Adds columns x0...x1 (inclusive) of row y.
    void addSpan(int y, int x0, int x1);

private:
    int width_ = 0;
    int height_ = 0;
    int wordsPerRow_ = 0;
    std::vector<uint64_t> bits_;
    QRect bounds_;
};

// Calls visit(x0, x1) for every run of consecutive region pixels in row y, left to right (inclusive ends).
template <typename Visit>
void forEachRun(const PixelRegion& region, int y, Visit visit)
{
    const uint64_t* words = region.row(y);
    const int count = region.wordsPerRow();
    int w = 0;
    uint64_t bits = count > 0 ? words[0] : 0;
    while (w < count) {
        if (bits == 0) {
            if (++w < count)
                bits = words[w];
            continue;
        }
        const int start = w * 64 + __builtin_ctzll(bits);
        // The run goes on while bits stay set, possibly across words.
        uint64_t holes = ~words[w] & (~0ULL << (start & 63));
        while (holes == 0 && ++w < count)
            holes = ~words[w];
        const int end = (w < count ? w * 64 + __builtin_ctzll(holes) : count * 64) - 1;
        visit(start, end);
        if (w >= count)
            break;
        bits = words[w] & (~0ULL << ((end + 1) & 63));
    }
}

// The region the magic wand selects around the seed: the pixels joined to it through edge
// neighbours (never diagonals) whose colour matches the seed's for the match percentage.
// A transparent seed (alpha 0) matches pixels whose alpha is at most the percentage; any other
// seed matches non-transparent pixels whose straight RGBA lies within
// percentage × 1.732 / 100 of it (components as fractions of 255). The seed must lie in the image.
PixelRegion similarRegion(const QImage& image, QPoint seed, double matchPercentage);

// The region's bounding rectangle as a selection mask: an Indexed8 image whose pixels are
// opaque white in the region and fully transparent elsewhere.
QImage regionMask(const PixelRegion& region);

// Source-over of one premultiplied colour onto every pixel of the region. The image must be
// Format_ARGB32_Premultiplied of the region's size.
void paintRegion(QImage& image, const PixelRegion& region, uint32_t premultipliedColor);

// An empty Indexed8 image with the two mask colours: index 0 transparent, index 1 opaque white.
QImage blankMaskBitmap(int width, int height);

}
