#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>

// Scanline kernels on Format_ARGB32_Premultiplied images. Masks and weights are read by their
// alpha only and must have the size of the area they apply to. Areas are clipped to the image.
namespace RasterKernels {

// Out-of-place kernels write into a result image, which is reused when it already has the
// source's size and format and shares its pixels with no other image, else made anew.

// The image with every pixel's colour inverted at unchanged alpha (a − v per channel), or
// nothing when every pixel is transparent.
std::optional<QImage> invertedColors(const QImage& source);
bool invertColorsInto(const QImage& source, QImage& result);

// Inverts the pixels of the area in place, each moved toward its inverse by its weight's
// alpha / 255 (fully without weights). False, and the image unchanged, when no pixel had both
// alpha and weight.
bool invertColors(QImage& image, const QRect& area, const QImage* weights);

// Row kernels of the whole-image ones, for work that makes an image row by row.
// Inverts count pixels of src into dst (which may be src); the OR of their alphas, non-zero when
// some pixel had alpha.
uint32_t invertRow(const uint32_t* src, uint32_t* dst, int count);
// src's count pixels into dst, which does not overlap it, in reverse order.
void reverseRow(const uint32_t* src, uint32_t* dst, int count);

// The whole image mirrored left to right (horizontal) or top to bottom.
QImage mirroredImage(const QImage& source, bool horizontal);
void mirrorInto(const QImage& source, QImage& result, bool horizontal);

// Makes the result a canvas of the source's size and format, reusing its buffer when it can;
// false when no image can be had.
bool prepareResult(const QImage& source, QImage& result);

// Mirrors the area in place, left to right (horizontal) or top to bottom: every pixel is written
// through the image's own memory, nothing is copied out first.
void mirrorArea(QImage& image, const QRect& area, bool horizontal);

// Mirrors the selected pixels of the area in place: the pixels, cut out through the mask,
// are mirrored within the area and drawn over what the cut leaves. Without a mask the area is
// simply mirrored.
void mirrorSelectedPixels(QImage& image, const QRect& area, const QImage* mask, bool horizontal);

// The area's pixels, each kept in proportion to the mask's alpha (destination-in): a copy, or the
// image itself (shared) for the whole of it without a mask.
QImage croppedPixels(const QImage& source, const QRect& area, const QImage* mask);

// Erases the area in place: in proportion to the mask's alpha (destination-out), or wholly
// without a mask.
void clearPixels(QImage& image, const QRect& area, const QImage* mask);

}
