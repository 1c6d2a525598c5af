#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <unordered_map>
#include <vector>

// What a canvas knows of its layers' images between repaints: which parts of an image are
// opaque (every pixel's alpha 255) and which are empty (every pixel 0, transparent black), so a
// repaint draws neither an empty layer nor what lies under an opaque layer at full opacity.
//
// An image is known by its cache key: the pixel cache hands out the same kept pixels under the
// same key, and any change to an image's pixels through QImage gives it a new key. Images
// wrapping memory that is changed behind QImage's back must not be asked about (the layer
// being painted live is drawn without asking).
//
// Each image is looked at in tiles, each looked at once, the first time a repaint needs it; a
// repaint needs the tiles under the part of the canvas it draws.
class LayerCoverage {
public:
    // Whether every pixel of `rect` (in the image's pixels, cut to the image) is opaque; false
    // for an empty rectangle and for images of another format than premultiplied ARGB32.
    bool isOpaque(const QImage& image, const QRect& rect);
    // Whether every pixel of `rect` is transparent black.
    bool isEmpty(const QImage& image, const QRect& rect);

    // Tiles looked at so far (for tests: a tile is read once per image).
    qint64 tilesRead() const { return tilesRead_; }
    void clear() { images_.clear(); }

    static constexpr int tileSide = 64;
    // Images remembered; the least recently asked about go first.
    static constexpr size_t capacity = 256;

private:
    enum : uint8_t { unknown = 0, opaque = 1, empty = 2, mixed = 3 };
    struct Known {
        QSize size;
        std::vector<uint8_t> tiles; // row by row
        quint64 lastUse = 0;
    };
    // Whether every tile under rect is `state`.
    bool everyTile(const QImage& image, const QRect& rect, uint8_t state);
    // What one tile holds; safe on any thread.
    static uint8_t readTile(const QImage& image, int column, int row);
    // Tiles under a rectangle from which those not known yet are read on several threads.
    static constexpr qint64 parallelFrom = 256;

    std::unordered_map<qint64, Known> images_;
    quint64 uses_ = 0;
    qint64 tilesRead_ = 0;
};
