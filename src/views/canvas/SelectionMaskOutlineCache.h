#pragma once

#include "models/png/PngData.h"

#include <QImage>
#include <QPoint>

#include <map>
#include <vector>

// One axis-parallel run of a mask's pixel boundary, in pixel-edge coordinates
// (0 ... width, 0 ... height).
struct SelectionMaskOutlineSegment {
    int startX = 0;
    int startY = 0;
    int endX = 0;
    int endY = 0;

    friend bool operator==(const SelectionMaskOutlineSegment&, const SelectionMaskOutlineSegment&) = default;
};

// The traced outline of one mask: its bitmap size (0 × 0 for a mask that cannot be read),
// its boundary runs, and the same runs joined end to end into closed loops. Each loop lists its
// corners and ends where it began, so a dash pattern stroked along it runs on around the corners
// instead of starting again at every short run.
struct SelectionMaskOutlinePlan {
    int width = 0;
    int height = 0;
    std::vector<SelectionMaskOutlineSegment> segments;
    std::vector<std::vector<QPoint>> loops;
};

struct SelectionMaskOutlineKey {
    qsizetype byteCount = 0;
    size_t dataHash = 0;

    friend bool operator==(const SelectionMaskOutlineKey&, const SelectionMaskOutlineKey&) = default;
    friend bool operator<(const SelectionMaskOutlineKey& a, const SelectionMaskOutlineKey& b)
    {
        return a.byteCount != b.byteCount ? a.byteCount < b.byteCount : a.dataHash < b.dataHash;
    }
};

// Tracing a mask's outline costs a pass over every pixel, while the marching ants redraw it many
// times a second: each distinct mask is traced once and its plan kept here. The oldest inserted
// plan leaves first once the cache holds more than its limit; a hit does not refresh an entry.
// Main thread only.
class SelectionMaskOutlineCache {
public:
    static constexpr int maximumOutlineCount = 24;

    static SelectionMaskOutlineCache& shared();

    const SelectionMaskOutlinePlan& outline(const PngData& maskPNGData);

    bool contains(const PngData& maskPNGData) const;
    int count() const { return int(outlines_.size()); }
    // How many masks have been traced since the program started (tests, diagnostics).
    int tracedCount() const { return tracedCount_; }

    static SelectionMaskOutlineKey key(const PngData& maskPNGData);
    SelectionMaskOutlineKey rememberedKey(const PngData& maskPNGData);
    // The exact pixel boundary of the pixels whose alpha is above 25 of 255: per row its top runs
    // then its bottom runs, then per column its left runs then its right runs.
    static SelectionMaskOutlinePlan buildOutline(const PngData& maskPNGData);
    static SelectionMaskOutlinePlan buildOutline(const QImage& mask);
    // Chains boundary runs that share end points into closed loops (every corner of a pixel
    // boundary joins two or four runs, so each walk comes back to where it started).
    static std::vector<std::vector<QPoint>> joinIntoLoops(const std::vector<SelectionMaskOutlineSegment>& segments);

private:
    void trimCacheIfNeeded();

    // The ants ask for the same mask many times a second: its key is remembered by buffer, so
    // the bytes are hashed once.
    PngData lastData_;
    SelectionMaskOutlineKey lastKey_;
    std::map<SelectionMaskOutlineKey, SelectionMaskOutlinePlan> outlines_;
    std::vector<SelectionMaskOutlineKey> accessOrder_;
    int tracedCount_ = 0;
};
