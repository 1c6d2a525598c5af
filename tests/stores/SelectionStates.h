#pragma once

#include "models/PaintProject.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "raster/LayerRasterMasks.h"
#include "stores/ProjectStore.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

// The selection states a user meets before a pixel command, each made the way the program makes
// it, and models of what the commands do to pixels, written as plain loops over QImage that
// share no kernel with the program. Pixels are premultiplied ARGB32 throughout.
namespace SelectionStates {

enum class State {
    none,            // nothing selected: Escape after opening
    openedPhoto,     // the whole canvas, no mask, as an opened photo starts
    selectAll,       // the same, as Select All leaves it
    rectangle,       // a rectangle inside the canvas
    ellipse,         // an ellipse with its antialiased mask
    ellipsePastEdge, // an ellipse moved half off the left edge: it keeps its whole rectangle and mask
    pastEdge,        // a rectangle reaching past the canvas's top-left corner
    floating,        // an image pasted as floating pixels
};

inline const std::vector<State>& allStates()
{
    static const std::vector<State> states{State::none,     State::openedPhoto,     State::selectAll,
                                           State::rectangle, State::ellipse,        State::ellipsePastEdge,
                                           State::pastEdge,  State::floating};
    return states;
}

inline const char* stateName(State state)
{
    switch (state) {
    case State::none: return "nothing selected";
    case State::openedPhoto: return "the whole canvas as a photo opens";
    case State::selectAll: return "the whole canvas after Select All";
    case State::rectangle: return "a rectangle";
    case State::ellipse: return "an ellipse with a mask";
    case State::ellipsePastEdge: return "an ellipse with a mask half off the left edge";
    case State::pastEdge: return "a rectangle past the canvas's edge";
    case State::floating: return "floating pixels";
    }
    return "?";
}

// Whether the state's selection has a mask, whose antialiased edge is blended: a level apart is a
// rounding there.
inline bool isMasked(State state) { return state == State::ellipse || state == State::ellipsePastEdge; }

// The canvas every state is made on, and where the states put their selections. Sides are even,
// so a quarter turn about a selection's centre lands on whole pixels.
inline constexpr int canvasWidth = 64;
inline constexpr int canvasHeight = 48;
inline const PixelSelection rectangleSelection{8, 6, 20, 16, std::nullopt};
inline const QRect ellipseRect(30, 10, 24, 20);
inline const QRect ellipsePastEdgeRect(-12, 14, 24, 20);
inline const PixelSelection pastEdgeSelection{-10, -6, 30, 24, std::nullopt};
inline const QRect floatingRect(20, 14, 16, 12);
// A block of one colour found nowhere else in the photo, for a fill of similar pixels.
inline const QRect uniformBlock(4, 26, 22, 14);
inline constexpr QRgb uniformColour = 0xff010203u;

// A photo: every pixel differs from its neighbours, so moved pixels can be traced; the right
// quarter is translucent, and uniformBlock is one colour.
inline QImage photo(int width = canvasWidth, int height = canvasHeight)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = x >= width * 3 / 4 ? 90 + (x * 13 + y * 7) % 150 : 255;
            const QRgb straight = qRgba(40 + (x * 37 + y * 11) % 200, 30 + (y * 29 + x * 3) % 210,
                                        60 + (x * 17 + y * 23) % 190, alpha);
            row[x] = uniformBlock.contains(x, y) && alpha == 255 ? uniformColour : qPremultiply(straight);
        }
    }
    return image;
}

// Another image, to paste, drop or float: opaque stripes with a translucent corner.
inline QImage pastedPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qPremultiply(qRgba(x % 2 ? 250 : 20, 200 - y * 7, 90 + x * 5, x + y < 5 ? 120 : 255)));
    return image;
}

// Decoded without the program's own codec, premultiplied; a null image when the bytes do not decode.
inline QImage decoded(const PngData& png)
{
    return QImage::fromData(png.bytes(), "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

inline const PaintProject& activeProject(const ProjectStore& store)
{
    return store.openProjects().at(size_t(store.activeIndex().value_or(0)));
}

// The selected layer's stored pixels, decoded; transparent at the canvas's size without bytes.
inline QImage selectedLayerPixels(const PaintProject& project)
{
    const PaintLayer* layer = project.layer(project.selectedLayerID);
    if (layer && layer->bitmapPNGData)
        return decoded(*layer->bitmapPNGData);
    QImage blank(int(project.canvasWidth), int(project.canvasHeight), QImage::Format_ARGB32_Premultiplied);
    blank.fill(0);
    return blank;
}

// Writes the image as a PNG file in the folder and opens it as the user opens a photo.
inline std::optional<PaintProject> openPhoto(ProjectStore& store, const QString& folder, const QImage& image,
                                             const QString& name = QStringLiteral("Photo.png"))
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!image.save(path, "PNG"))
        return std::nullopt;
    return store.createProject(QUrl::fromLocalFile(path));
}

// A selection as the canvas's selection tools write one: selected, no history step of its own.
inline void writeSelection(ProjectStore& store, const PixelSelection& selection)
{
    PaintProject project = activeProject(store);
    project.isCanvasSelected = true;
    project.pixelSelection = selection;
    store.setOpenProject(*store.activeIndex(), project);
}

// Puts the active project, as a photo opens (the whole canvas selected), into the state, through
// the commands and tools that make it.
inline void enter(ProjectStore& store, State state)
{
    if (state == State::openedPhoto)
        return;
    store.dropSelection();
    switch (state) {
    case State::none:
    case State::openedPhoto:
        break;
    case State::selectAll:
        store.selectAllCanvas();
        break;
    case State::rectangle:
        writeSelection(store, rectangleSelection);
        break;
    case State::ellipse:
    case State::ellipsePastEdge: {
        const QRect r = state == State::ellipse ? ellipseRect : ellipsePastEdgeRect;
        writeSelection(store, PixelSelection{double(r.x()), double(r.y()), double(r.width()), double(r.height()),
                                             LayerRasterService::ellipseSelectionMask(store.pixels(), r.width(),
                                                                                      r.height())});
        break;
    }
    case State::pastEdge:
        writeSelection(store, pastEdgeSelection);
        break;
    case State::floating:
        store.pasteImageIntoActiveProject(
            PastedImage{*PngCodec::encode(pastedPicture(floatingRect.width(), floatingRect.height())),
                        double(floatingRect.width()), double(floatingRect.height()), double(floatingRect.x()),
                        double(floatingRect.y())},
            false);
        break;
    }
}

// ---- Models ----

// The area the commands work on: the pixel selection, else the floating pixels' own size at the
// origin, else the whole canvas when it is selected; nothing without a selection.
inline std::optional<PixelSelection> activeSelection(const PaintProject& project)
{
    if (project.pixelSelection)
        return project.pixelSelection;
    if (project.floatingSelection)
        return PixelSelection{0, 0, project.floatingSelection->width, project.floatingSelection->height, std::nullopt};
    if (project.isCanvasSelected)
        return PixelSelection{0, 0, project.canvasWidth, project.canvasHeight, std::nullopt};
    return std::nullopt;
}

// The whole pixels a selection's rectangle touches, on the canvas or off it.
inline QRect pixelRect(const PixelSelection& selection)
{
    const int left = int(std::floor(selection.x));
    const int top = int(std::floor(selection.y));
    const int right = int(std::ceil(selection.x + selection.width));
    const int bottom = int(std::ceil(selection.y + selection.height));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The whole pixels a selection's rectangle touches, cut to the canvas.
inline QRect workRect(const PixelSelection& selection, int width, int height)
{
    return pixelRect(selection).intersected(QRect(0, 0, width, height));
}

// How much each canvas pixel is selected, 0 to 255: the alpha of the mask where it lies over the
// selection's own rectangle (which may reach off the canvas), else all of the work rectangle;
// everything without a selection. Format_Alpha8.
inline QImage selectionWeights(const std::optional<PixelSelection>& selection, int width, int height)
{
    QImage weights(width, height, QImage::Format_Alpha8);
    weights.fill(selection ? 0 : 255);
    if (!selection)
        return weights;
    const QRect whole = pixelRect(*selection);
    const QRect r = workRect(*selection, width, height);
    std::optional<QImage> mask;
    if (selection->maskPNGData) {
        mask = decoded(*selection->maskPNGData);
        EXPECT_EQ(mask->size(), whole.size()) << "the states' masks are made at their rectangles' size";
    }
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            weights.scanLine(y)[x] = mask ? uchar(qAlpha(mask->pixel(x - whole.left(), y - whole.top()))) : 255;
    return weights;
}

inline int weightAt(const QImage& weights, int x, int y) { return weights.constScanLine(y)[x]; }

inline QRgb& pixelRef(QImage& image, int x, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y))[x]; }
inline QRgb pixelOf(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

// Every channel times w / 255, rounded to nearest.
inline QRgb scaled(QRgb p, int w)
{
    const auto ch = [&](int v) { return (v * w + 127) / 255; };
    return qRgba(ch(qRed(p)), ch(qGreen(p)), ch(qBlue(p)), ch(qAlpha(p)));
}

inline QRgb over(QRgb source, QRgb destination)
{
    const QRgb rest = scaled(destination, 255 - qAlpha(source));
    return qRgba(std::min(255, qRed(source) + qRed(rest)), std::min(255, qGreen(source) + qGreen(rest)),
                 std::min(255, qBlue(source) + qBlue(rest)), std::min(255, qAlpha(source) + qAlpha(rest)));
}

// The image drawn over the base with its top-left corner at the point, pixel for pixel.
inline QImage drawnOver(QImage base, const QImage& image, QPoint at)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (base.rect().contains(at.x() + x, at.y() + y))
                pixelRef(base, at.x() + x, at.y() + y) = over(pixelOf(image, x, y), pixelOf(base, at.x() + x, at.y() + y));
    return base;
}

// The selected pixels lifted off the layer (each kept by its weight, zero elsewhere), and what
// the lift leaves behind.
inline QImage liftedPixels(const QImage& layer, const QImage& weights)
{
    QImage lifted = layer.copy();
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            pixelRef(lifted, x, y) = scaled(pixelOf(layer, x, y), weightAt(weights, x, y));
    return lifted;
}

inline QImage clearedPixels(const QImage& layer, const QImage& weights)
{
    QImage cleared = layer.copy();
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            pixelRef(cleared, x, y) = scaled(pixelOf(layer, x, y), 255 - weightAt(weights, x, y));
    return cleared;
}

// The work rectangle's part of the layer, each pixel kept by its weight: what a copy takes.
inline QImage croppedPixels(const QImage& layer, const QImage& weights, const QRect& area)
{
    return liftedPixels(layer, weights).copy(area);
}

// Each colour channel v of a pixel of alpha a moved toward a − v by its weight, alpha kept.
inline QImage invertedPixels(const QImage& layer, const QImage& weights)
{
    QImage result = layer.copy();
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            const QRgb p = pixelOf(layer, x, y);
            const int a = qAlpha(p);
            const int w = weightAt(weights, x, y);
            if (a == 0 || w == 0)
                continue;
            const auto ch = [&](int v) {
                const int inverse = std::max(a - v, 0);
                const double moved = v + w / 255.0 * (inverse - v);
                return int(std::floor(moved + 0.5));
            };
            pixelRef(result, x, y) = qRgba(ch(qRed(p)), ch(qGreen(p)), ch(qBlue(p)), a);
        }
    }
    return result;
}

// The selected pixels turned clockwise by quarter turns about the work rectangle's centre (the
// rectangle's sides even or its turns even, so they land on whole pixels) and drawn over what
// their lift leaves; mirrored instead when `mirror` says which way (horizontal true or false).
// What lands off the canvas is lost.
inline QImage movedWithin(const QImage& layer, const QImage& weights, const QRect& area, int quarterTurns,
                          std::optional<bool> mirror = std::nullopt)
{
    const QImage lifted = liftedPixels(layer, weights);
    QImage result = clearedPixels(layer, weights);
    // Centre, doubled to stay whole.
    const int cx2 = 2 * area.left() + area.width();
    const int cy2 = 2 * area.top() + area.height();
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            // The centre of destination pixel (x, y), doubled, relative to the centre.
            const int dx = 2 * x + 1 - cx2;
            const int dy = 2 * y + 1 - cy2;
            int sx = dx, sy = dy;
            if (mirror) {
                (*mirror ? sx : sy) = -(*mirror ? dx : dy);
            } else {
                for (int i = 0; i < ((quarterTurns % 4) + 4) % 4; ++i) {
                    // One clockwise turn back: (u, v) came from (v, −u).
                    const int u = sx;
                    sx = sy;
                    sy = -u;
                }
            }
            const int fromX = (sx + cx2 - 1) / 2;
            const int fromY = (sy + cy2 - 1) / 2;
            if (!area.contains(fromX, fromY))
                continue;
            pixelRef(result, x, y) = over(pixelOf(lifted, fromX, fromY), pixelOf(result, x, y));
        }
    }
    return result;
}

// The selected pixels scaled by a whole factor about the work rectangle's centre (its sides even,
// so that no pixel's centre falls on an edge between two) and drawn over what their lift leaves,
// each landing pixel taking the lifted pixel under its centre. What lands off the canvas is lost.
inline QImage zoomedWithin(const QImage& layer, const QImage& weights, const QRect& area, int factor)
{
    const QImage lifted = liftedPixels(layer, weights);
    QImage result = clearedPixels(layer, weights);
    const double cx = area.left() + area.width() / 2.0;
    const double cy = area.top() + area.height() / 2.0;
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            const int fromX = int(std::floor(cx + (x + 0.5 - cx) / factor));
            const int fromY = int(std::floor(cy + (y + 0.5 - cy) / factor));
            if (area.contains(fromX, fromY))
                pixelRef(result, x, y) = over(pixelOf(lifted, fromX, fromY), pixelOf(result, x, y));
        }
    }
    return result;
}

// The pixels of the region of the seed's colour connected to it through edges, painted over with
// the colour.
inline QImage filledRegion(QImage layer, QPoint seed, QRgb colour)
{
    const QRgb match = pixelOf(layer, seed.x(), seed.y());
    std::vector<char> seen(size_t(layer.width() * layer.height()), 0);
    std::vector<QPoint> todo{seed};
    std::vector<QPoint> region;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (!layer.rect().contains(p) || seen[size_t(p.y() * layer.width() + p.x())])
            continue;
        seen[size_t(p.y() * layer.width() + p.x())] = 1;
        if (pixelOf(layer, p.x(), p.y()) != match)
            continue;
        region.push_back(p);
        todo.insert(todo.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    for (const QPoint p : region)
        pixelRef(layer, p.x(), p.y()) = over(colour, pixelOf(layer, p.x(), p.y()));
    return layer;
}

// Success when the images have one size and each pixel's channels differ by at most the
// tolerance (one more where either is translucent: a stored pixel of partial alpha comes back
// through straight colour); otherwise how many differ, and the first.
inline testing::AssertionResult samePixels(const QImage& actual, const QImage& expected, int tolerance = 0)
{
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << "size " << actual.width() << " x " << actual.height() << ", expected "
                                           << expected.width() << " x " << expected.height();
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = pixelOf(a, x, y);
            const QRgb q = pixelOf(e, x, y);
            const int allowed = tolerance + (qAlpha(p) < 255 || qAlpha(q) < 255 ? 1 : 0);
            const bool near = std::abs(qRed(p) - qRed(q)) <= allowed && std::abs(qGreen(p) - qGreen(q)) <= allowed
                && std::abs(qBlue(p) - qBlue(q)) <= allowed && std::abs(qAlpha(p) - qAlpha(q)) <= tolerance;
            if (!near && count++ == 0)
                first = QPoint(x, y);
        }
    }
    if (count == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << count << " of " << a.width() * a.height() << " pixels differ; first at ("
                                       << first.x() << ", " << first.y() << "): #"
                                       << QString::number(pixelOf(a, first.x(), first.y()), 16).toStdString()
                                       << ", expected #"
                                       << QString::number(pixelOf(e, first.x(), first.y()), 16).toStdString();
}

}
