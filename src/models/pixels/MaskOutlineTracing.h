#pragma once

#include <QImage>
#include <QPoint>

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

// Tracing a mask's outline: a pass over every pixel, made once per mask value and kept by
// PixelCache (MaskOutlines), as the marching ants redraw the outline many times a second.
namespace MaskOutlineTracing {

// The exact pixel boundary of the pixels whose alpha is above 25 of 255: per row its top runs
// then its bottom runs, then per column its left runs then its right runs.
SelectionMaskOutlinePlan buildOutline(const QImage& mask);
// Chains boundary runs that share end points into closed loops (every corner of a pixel
// boundary joins two or four runs, so each walk comes back to where it started).
std::vector<std::vector<QPoint>> joinIntoLoops(const std::vector<SelectionMaskOutlineSegment>& segments);

}
