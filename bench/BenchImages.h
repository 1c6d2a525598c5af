#pragma once

#include <QImage>

// Layers for benchmarks, made the same way on every run (fixed seeds), premultiplied
// ARGB32 as the raster engine keeps them.
namespace BenchImages {

// A photo-like opaque layer: smooth colour gradients with per-pixel sensor-like noise,
// the hard case for compression.
QImage photoLayer(int width = 4000, int height = 3000);

// Flat artwork: a few solid and half-transparent shapes on a transparent layer, the
// common case of drawn layers.
QImage flatArtLayer(int width = 4000, int height = 3000);

// Lines of coloured text on white, edge to edge: a screenshot or a page of notes.
QImage textLayer(int width = 4000, int height = 3000);

// One brick tile with grain repeated: a seamless texture.
QImage patternLayer(int width = 4000, int height = 3000);

}
