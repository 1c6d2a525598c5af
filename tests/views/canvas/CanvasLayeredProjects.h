#pragma once

#include "models/PaintProject.h"
#include "models/png/PngCodec.h"

#include <QImage>

// Projects of several layers whose pixels differ from each neighbour, for the canvas tests that
// compare what is shown with a fresh render.
namespace CanvasLayeredProjects {

// Pixels that differ from each neighbour, so a level read one pixel off, or not brought up to
// date for a row, shows on screen.
inline QImage layerPattern(int width, int height, int seed, bool transparentHoles)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = transparentHoles && (x / 7 + y / 5 + seed) % 3 == 0 ? 0 : 255 - (x + y * seed) % 90;
            row[x] = qPremultiply(qRgba((x * (7 + seed)) % 256, (y * (5 + seed)) % 256, (x + y * 3 + seed * 40) % 256,
                                        alpha));
        }
    }
    return image;
}

// The bottom layer without holes, the others half transparent with holes, at opacities below
// full. With `opaqueAndEmpty`, the last but one layer (the selected one) is opaque at full
// opacity, hiding every layer under it, and the top one is empty, as a new layer is.
inline PaintProject layeredProject(int width, int height, int layers, bool opaqueAndEmpty = false)
{
    PaintProject p;
    p.id = QUuid::createUuid();
    p.title = "Layers";
    p.canvasWidth = width;
    p.canvasHeight = height;
    for (int i = 0; i < layers; ++i) {
        PaintLayer layer;
        layer.id = QUuid::createUuid();
        layer.name = QStringLiteral("Layer %1").arg(i + 1);
        layer.opacity = i == 0 ? 1.0 : 0.35 + 0.05 * (i % 8);
        layer.bitmapPNGData = PngCodec::encode(layerPattern(width, height, i, i > 0));
        p.layers.push_back(layer);
    }
    p.selectedLayerID = p.layers[size_t(layers / 2)].id;
    if (opaqueAndEmpty) {
        PaintLayer& opaque = p.layers[size_t(layers - 2)];
        QImage pixels = layerPattern(width, height, layers, false);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] |= 0xff000000u;
        }
        opaque.opacity = 1.0;
        opaque.bitmapPNGData = PngCodec::encode(pixels);
        p.selectedLayerID = opaque.id;
        QImage none(width, height, QImage::Format_ARGB32_Premultiplied);
        none.fill(Qt::transparent);
        p.layers.back().opacity = 1.0;
        p.layers.back().bitmapPNGData = PngCodec::encode(none);
    }
    return p;
}

}
