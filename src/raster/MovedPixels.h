#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

// Selected pixels lifted out of a layer and placed elsewhere, read without making the moved
// layer: the layer's own pixels with a hole where the lifted ones were, and the lifted ones drawn
// (source-over) where they land. Any pixel of the moved layer is worked out from the layer's
// pixels alone, so the canvas draws as much of it as it shows and the drop composes the rows it
// changes, both in the same bytes.
//
// The lifted pixels are those of `lifted` (on the canvas), each weighed by the mask's alpha when
// there is a mask (of the lifted rectangle's size), and cleared from the layer in the same
// proportion. They land on `target` (canvas coordinates, possibly fractional and partly off the
// canvas): each canvas pixel whose centre lies in it shows the lifted pixel under its centre, so a
// target of the lifted rectangle's size at whole pixels moves them unscaled.
class MovedPixels {
public:
    MovedPixels() = default;
    // `layer`: the layer's pixels at the canvas's size, Format_ARGB32_Premultiplied (shared, never
    // written). `mask`: premultiplied, of the lifted rectangle's size, or none.
    MovedPixels(QImage layer, const QRect& lifted, std::optional<QImage> mask, const QRectF& target);

    bool isNull() const { return layer_.isNull(); }
    const QImage& layer() const { return layer_; }
    const QRect& lifted() const { return lifted_; }
    const QRectF& target() const { return target_; }
    // The canvas pixels that differ from the layer's: the hole and where the lifted pixels land.
    QRect changed() const;

    // Pixels [x0, x1) of canvas row y of the moved layer into out[0 …].
    void row(int y, int x0, int x1, QRgb* out) const;
    // As row, but of a level of the layer `levelShift` halvings down (`level`, whose pixel (x, y)
    // stands for the canvas pixels from (x << levelShift, y << levelShift)): each level pixel
    // is worked out at the canvas pixel at its block's corner, from the level's pixels. A block
    // that an edge of the hole or of the landed pixels crosses is part one, part the other: its
    // pixel is the moved layer's own pixels of the block halved, as the moved layer's level has it.
    void levelRow(const QImage& level, int levelShift, int y, int x0, int x1, QRgb* out) const;
    // As levelRow, for the level's columns listed (count of them, in any order) into out[0 …].
    void levelColumns(const QImage& level, int levelShift, int y, const int* columns, int count, QRgb* out) const;

private:
    // What every pixel of one level row needs.
    struct LevelRow;
    LevelRow levelRowAt(const QImage& level, int levelShift, int levelY) const;
    QRgb levelPixel(const LevelRow& row, int lx) const;
    // levelRow and levelColumns by the corner rule alone.
    void cornerRow(const QImage& level, int levelShift, int levelY, int x0, int x1, QRgb* out) const;
    void cornerColumns(const QImage& level, int levelShift, int levelY, const int* columns, int count, QRgb* out) const;
    // The blocks of a level row that an edge of the hole or of the landed pixels runs through.
    struct Crossed;
    Crossed crossedAt(int levelShift, int levelY) const;
    // The level pixels of the spans of level columns ([first, second) each, ascending) of a level
    // row, in order, made from the moved layer's pixels of their blocks; false when they could not
    // be made.
    bool blockPixels(int levelShift, int levelY, const std::pair<int, int>* spans, int spanCount, QRgb* out) const;

    // The lifted row a canvas row shows where the lifted pixels land, or -1.
    int sourceRow(int y) const;
    uint maskAlpha(int x, int y) const;

    QImage layer_;
    QRect lifted_;
    std::optional<QImage> mask_;
    QRectF target_;
    // The canvas columns whose centres lie in the target, [landedLeft_, landedLeft_ + size),
    // each with the lifted column it shows.
    int landedLeft_ = 0;
    std::vector<int> sourceColumns_;
    // The lifted pixels land unscaled along rows: each landed column shows the one after the last.
    bool unscaledColumns_ = false;
};
