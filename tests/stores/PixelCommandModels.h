#pragma once

#include "SelectionStates.h"

#include "models/PluginCatalog.h"
#include "raster/RasterTestSupport.h"

#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

// What the effects, Color Removal, Align Object, merge down and generative fill should make of a
// layer, worked out pixel by pixel from what each command is meant to do, in plain loops and
// plain arithmetic that share nothing with the program's painters, tables and kernels; and a
// layer of art for them, opened as the user opens a photo.
namespace PixelCommandModel {

using SelectionStates::over;
using SelectionStates::pixelOf;
using SelectionStates::pixelRef;
using SelectionStates::scaled;

inline QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

// round(c · a / 255), and the straight value of a premultiplied channel: the one that
// premultiplies back to it.
inline int premultiplied(int straightValue, int alpha) { return int(std::floor(straightValue * alpha / 255.0 + 0.5)); }

inline double straight(int premultipliedValue, int alpha)
{
    return alpha <= 0 ? 0 : std::clamp(std::floor(premultipliedValue * 255.0 / alpha + 0.5), 0.0, 255.0);
}

// Every pixel of the image mapped through f(x, y, pixel).
inline QImage mapped(const QImage& image, const std::function<QRgb(int, int, QRgb)>& f)
{
    QImage out = blank(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixelRef(out, x, y) = f(x, y, pixelOf(image, x, y));
    return out;
}

// A layer of art: a transparent margin around colours that differ from pixel to pixel, crossed
// by transparent lines (so that any selected rectangle has room for its visible block to move
// in), a band of exactly representable translucent pixels (alpha 51, straight values multiples
// of 5) and a white patch.
inline QImage artwork(int width = SelectionStates::canvasWidth, int height = SelectionStates::canvasHeight)
{
    QImage image = blank(width, height);
    const QRect content(width / 8, height / 8, width * 3 / 4, height * 3 / 4);
    for (int y = content.top(); y <= content.bottom(); ++y)
        for (int x = content.left(); x <= content.right(); ++x) {
            if (x % 7 < 2 || y % 5 < 2)
                continue;
            QRgb p = qRgb((x * 9 + y * 2) % 256, (y * 11 + 30) % 256, (x * 3 + y * 5 + 60) % 256);
            if (y > content.bottom() - content.height() / 6)
                p = qRgba((x % 10) * 5, ((x + y) % 11) * 4, 51 - (y % 7), 51);
            else if (x > content.right() - content.width() / 4 && y < content.top() + content.height() / 4)
                p = qRgb(255, 255, 255);
            pixelRef(image, x, y) = p;
        }
    return image;
}

// A layer to put into a project: its pixels, name and opacity.
struct LayerSpec {
    QImage pixels;
    QString name;
    double opacity = 1;
};

// Opens the first layer's pixels as the user opens a photo (the whole canvas selected), adds
// the others on top with the store's Add Layer and gives them their pixels (the top one stays
// selected), sets names and opacities, then enters the state. Answers the project as the store
// then holds it.
inline PaintProject openLayers(ProjectStore& store, const QTemporaryDir& folder, const std::vector<LayerSpec>& layers,
                               SelectionStates::State state)
{
    EXPECT_TRUE(SelectionStates::openPhoto(store, folder.path(), layers.front().pixels));
    for (size_t i = 1; i < layers.size(); ++i)
        store.addLayer();
    PaintProject project = SelectionStates::activeProject(store);
    for (size_t i = 0; i < layers.size(); ++i) {
        if (i > 0)
            project.layers[i].bitmapPNGData = RasterTest::png(layers[i].pixels);
        project.layers[i].name = layers[i].name;
        project.layers[i].opacity = layers[i].opacity;
    }
    store.setOpenProject(*store.activeIndex(), project);
    store.recordHistory(project.id, QStringLiteral("Layers"), QStringLiteral("doc"));
    SelectionStates::enter(store, state);
    return SelectionStates::activeProject(store);
}

inline QImage layerPixels(const PaintProject& project, size_t index)
{
    const PaintLayer& layer = project.layers.at(index);
    if (!layer.bitmapPNGData)
        return blank(int(project.canvasWidth), int(project.canvasHeight));
    return SelectionStates::decoded(*layer.bitmapPNGData);
}

// The layer's pixels as a merge of the floating pixels leaves them: those that float over it
// laid over it, unscaled at their place.
inline QImage withFloatingMerged(const PaintProject& project, size_t index)
{
    const QImage pixels = layerPixels(project, index);
    const std::optional<FloatingPixelSelection>& floating = project.floatingSelection;
    if (!floating || floating->layerID != project.layers.at(index).id || !project.pixelSelection)
        return pixels;
    const QImage image = SelectionStates::decoded(floating->pngData);
    EXPECT_EQ(image.size(), QSize(int(project.pixelSelection->width), int(project.pixelSelection->height)));
    const QPoint place(int(project.pixelSelection->x), int(project.pixelSelection->y));
    return SelectionStates::drawnOver(pixels, image, place);
}

// What the project's selection is: the fields a command keeps or ends.
struct SelectionFields {
    bool isCanvasSelected = false;
    std::optional<PixelSelection> pixelSelection;
    std::optional<FloatingPixelSelection> floating;
    friend bool operator==(const SelectionFields&, const SelectionFields&) = default;
};

inline SelectionFields selectionOf(const PaintProject& p)
{
    return {p.isCanvasSelected, p.pixelSelection, p.floatingSelection};
}

inline void PrintTo(const SelectionFields& s, std::ostream* os)
{
    *os << (s.isCanvasSelected ? "selected" : "not selected");
    if (s.pixelSelection)
        *os << ", pixels (" << s.pixelSelection->x << ", " << s.pixelSelection->y << ", " << s.pixelSelection->width
            << " x " << s.pixelSelection->height << (s.pixelSelection->maskPNGData ? ", masked)" : ")");
    if (s.floating)
        *os << ", floating " << s.floating->width << " x " << s.floating->height;
}

// ---- Models ----

// Six levels per straight channel (0, 51, ..., 255), the nearest one, halves up; alpha kept.
inline QImage posterized(const QImage& image)
{
    return mapped(image, [](int, int, QRgb p) -> QRgb {
        const int a = qAlpha(p);
        if (a == 0)
            return 0;
        const auto level = [a](int c) { return premultiplied(int(std::floor(straight(c, a) / 51 + 0.5)) * 51, a); };
        return qRgba(level(qRed(p)), level(qGreen(p)), level(qBlue(p)), a);
    });
}

// Color Removal's rule for each pixel: a new alpha of tolerance × the straight colour's distance
// from the target; at or under the threshold the pixel goes, a pixel already as transparent
// stays, any other is un-blended from the target at the new alpha.
inline QImage colourRemoved(const QImage& image, double tr, double tg, double tb, double tolerance, double threshold)
{
    return mapped(image, [&](int, int, QRgb p) -> QRgb {
        const int a = qAlpha(p);
        const double r = straight(qRed(p), a), g = straight(qGreen(p), a), b = straight(qBlue(p), a);
        const double newAlpha = tolerance * std::sqrt((r - tr) * (r - tr) + (g - tg) * (g - tg) + (b - tb) * (b - tb));
        if (newAlpha <= threshold)
            return 0;
        if (a <= newAlpha)
            return p;
        const double f = newAlpha / 255;
        const auto unblended = [f](double c, double t) { return int(std::clamp((c - t * (1 - f)) / f, 0.0, 255.0)); };
        const int alpha = int(std::floor(std::min(newAlpha, 255.0) + 0.5));
        return qRgba(premultiplied(unblended(r, tr), alpha), premultiplied(unblended(g, tg), alpha),
                     premultiplied(unblended(b, tb), alpha), alpha);
    });
}

// The smallest rectangle holding every pixel of the area whose alpha is above 0.
inline std::optional<QRect> visibleBounds(const QImage& image, const QRect& area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(pixelOf(image, x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    if (bounds.isEmpty())
        return std::nullopt;
    return bounds;
}

// Where an edge of the visible block goes on one axis: to the area's start (-1), centred and
// rounded halves away from zero (0), to its end (1), or where it is (anything else).
inline int alignedStart(int areaStart, int areaLength, int blockStart, int blockLength, int how)
{
    switch (how) {
    case -1: return areaStart;
    case 0: return int(std::round(areaStart + areaLength / 2.0 - blockLength / 2.0));
    case 1: return areaStart + areaLength - blockLength;
    default: return blockStart;
    }
}

// Align Object within the area: the visible block lifted off and laid over what is left, at its
// new place.
inline QImage aligned(const QImage& image, const QRect& area, int horizontal, int vertical)
{
    const std::optional<QRect> block = visibleBounds(image, area);
    if (!block)
        return image;
    const int dx = alignedStart(area.left(), area.width(), block->left(), block->width(), horizontal) - block->left();
    const int dy = alignedStart(area.top(), area.height(), block->top(), block->height(), vertical) - block->top();
    QImage out = image.copy();
    for (int y = block->top(); y <= block->bottom(); ++y)
        for (int x = block->left(); x <= block->right(); ++x)
            pixelRef(out, x, y) = 0;
    for (int y = block->top(); y <= block->bottom(); ++y)
        for (int x = block->left(); x <= block->right(); ++x)
            pixelRef(out, x + dx, y + dy) = over(pixelOf(image, x, y), pixelOf(out, x + dx, y + dy));
    return out;
}

// The lower layer at its opacity, then the upper at its own, onto nothing, source-over in exact
// arithmetic rounded once.
inline QImage mergedDown(const QImage& lower, double lowerOpacity, const QImage& upper, double upperOpacity)
{
    return mapped(lower, [&](int x, int y, QRgb p) {
        const QRgb u = pixelOf(upper, x, y);
        const double keep = 1 - qAlpha(u) * upperOpacity / 255;
        const auto channel = [&](int top, int bottom) {
            return int(std::clamp(std::floor(top * upperOpacity + bottom * lowerOpacity * keep + 0.5), 0.0, 255.0));
        };
        return qRgba(channel(qRed(u), qRed(p)), channel(qGreen(u), qGreen(p)), channel(qBlue(u), qBlue(p)),
                     channel(qAlpha(u), qAlpha(p)));
    });
}

// How far a merge may be from mergedDown: painting rounds a layer's pixels at its opacity to eight
// bits and then the blend again, each half a unit.
inline constexpr int mergeTolerance = 2;

// Generative fill's placement: the answer (the size of the work rectangle, whose corner is at
// `corner`) replaces the layer's pixels as far as each is selected: the old one erased by its
// weight, the answer's kept by it.
inline QImage generativelyFilled(const QImage& layer, const QImage& answer, QPoint corner, const QImage& weights)
{
    return mapped(layer, [&](int x, int y, QRgb p) -> QRgb {
        const int w = SelectionStates::weightAt(weights, x, y);
        if (w == 0)
            return p;
        return over(scaled(pixelOf(answer, x - corner.x(), y - corner.y()), w), scaled(p, 255 - w));
    });
}

// Both images with every pixel the weights select partly made transparent: the part of a
// comparison that has to be exact when the antialiased edge may be a unit or two off.
inline QImage withoutPartlySelected(const QImage& image, const QImage& weights)
{
    return mapped(image, [&](int x, int y, QRgb p) {
        const int w = SelectionStates::weightAt(weights, x, y);
        return w == 0 || w == 255 ? p : QRgb(0);
    });
}

// The effect as it comes out with nothing selected and nothing floating, on a layer of these
// pixels: what it must give from any other state too.
inline QImage effectWithNothingSelected(const SablecrestPlugin& plugin, const QImage& pixels)
{
    ProjectStore store(false);
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Reference");
    project.canvasWidth = pixels.width();
    project.canvasHeight = pixels.height();
    project.layers = {
        PaintLayer{QUuid::createUuid(), QStringLiteral("Layer"), true, false, 1, RasterTest::png(pixels)}};
    project.selectedLayerID = project.layers[0].id;
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    EXPECT_TRUE(store.applyPlugin(plugin));
    return layerPixels(SelectionStates::activeProject(store), 0);
}

// The body of the image-edit service's answer carrying the picture.
inline QByteArray imageEditAnswer(const QImage& picture)
{
    return R"({"created": 1, "data": [{"b64_json": ")" + RasterTest::png(picture).bytes().toBase64() + R"("}]})";
}

}
