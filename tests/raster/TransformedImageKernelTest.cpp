#include "raster/TransformedImageKernel.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "raster/RasterTestSupport.h"
#include "support/ParallelStrips.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace RasterTest;
namespace LRS = LayerRasterService;

// The layer turned and zoomed the way the editor draws it: the bitmap holds the canvas's logical
// width × height, the layer fills it, and the turn (clockwise, degrees) and zoom (percent) are
// about the canvas's centre in logical units.
namespace {

QTransform turnedAndZoomed(QSize bitmap, double canvasWidth, double canvasHeight, double angle, double zoom)
{
    QTransform t;
    t.scale(bitmap.width() / canvasWidth, bitmap.height() / canvasHeight);
    t.translate(canvasWidth / 2, canvasHeight / 2);
    t.rotate(angle);
    t.scale(zoom / 100, zoom / 100);
    t.translate(-canvasWidth / 2, -canvasHeight / 2);
    t.scale(canvasWidth / bitmap.width(), canvasHeight / bitmap.height());
    return t;
}

QImage content(int width, int height, bool translucent)
{
    return generated(width, height, [=](int x, int y) {
        const int alpha = translucent ? 40 + (x * 7 + y * 13) % 216 : 255;
        return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x ^ y) % 256, alpha);
    });
}

int channel(QRgb p, int shift) { return int((p >> shift) & 0xff); }

// A mask of the size: an ellipse inscribed in it whose edge fades over a few pixels, with a hole
// beside its middle, so that whole, partial and zero weights all occur.
QImage fadingEllipse(QSize size)
{
    return generated(size.width(), size.height(), [size](int x, int y) {
        const double dx = (x + 0.5) / size.width() * 2 - 1;
        const double dy = (y + 0.5) / size.height() * 2 - 1;
        if (std::abs(dx - 0.1) < 0.05 && std::abs(dy) < 0.05)
            return QColor(0, 0, 0, 0);
        const double edge = std::clamp((1 - std::sqrt(dx * dx + dy * dy)) * 12, 0.0, 1.0);
        return QColor(255, 255, 255, int(std::lround(edge * 255)));
    });
}

// What a pixel of the result should be, worked out alone: where its centre lands in the source,
// and how much of the pixel the turned part of the source drawn (its clip) covers, counted on a
// grid of samples.
struct Expected {
    // Where the centre lands, unclamped; ties sit on a source pixel's edge.
    double u = 0, v = 0;
    // Fraction of the pixel covered, 0 … 1; whole when every corner lies inside.
    double coverage = 0;
    bool whole = false;
};

class Model {
public:
    Model(const QRect& clip, const QTransform& sourceToTarget) : clip_(clip), back_(sourceToTarget.inverted()) {}

    Expected at(int x, int y) const
    {
        Expected e;
        const QPointF centre = back_.map(QPointF(x + 0.5, y + 0.5));
        e.u = centre.x();
        e.v = centre.y();
        int corners = 0;
        for (const QPointF corner : {QPointF(x, y), QPointF(x + 1, y), QPointF(x, y + 1), QPointF(x + 1, y + 1)})
            corners += inside(back_.map(corner)) ? 1 : 0;
        if (corners == 4) {
            e.coverage = 1;
            e.whole = true;
            return e;
        }
        // A corner outside with its square crossed by no edge is ruled out by the corners'
        // landing points all lying beyond one side of the clip.
        double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
        for (const QPointF corner : {QPointF(x, y), QPointF(x + 1, y), QPointF(x, y + 1), QPointF(x + 1, y + 1)}) {
            const QPointF p = back_.map(corner);
            minU = std::min(minU, p.x());
            maxU = std::max(maxU, p.x());
            minV = std::min(minV, p.y());
            maxV = std::max(maxV, p.y());
        }
        if (maxU <= left() || minU >= right() || maxV <= top() || minV >= bottom())
            return e;
        // The samples land on a grid in the source too: stepped from the corner's landing point.
        constexpr int grid = 64;
        const QPointF origin = back_.map(QPointF(x, y));
        const QPointF across = (back_.map(QPointF(x + 1, y)) - origin) / grid;
        const QPointF down = (back_.map(QPointF(x, y + 1)) - origin) / grid;
        int hits = 0;
        for (int j = 0; j < grid; ++j) {
            for (int i = 0; i < grid; ++i) {
                const double u = origin.x() + across.x() * (i + 0.5) + down.x() * (j + 0.5);
                const double v = origin.y() + across.y() * (i + 0.5) + down.y() * (j + 0.5);
                hits += inside(QPointF(u, v)) ? 1 : 0;
            }
        }
        e.coverage = double(hits) / (grid * grid);
        return e;
    }

    // The pixel of [first, end) nearest a landing coordinate, clamped into it.
    static int nearest(double coordinate, int first, int end)
    {
        return std::clamp(int(std::floor(coordinate)), first, end - 1);
    }

private:
    double left() const { return clip_.x(); }
    double top() const { return clip_.y(); }
    double right() const { return clip_.x() + clip_.width(); }
    double bottom() const { return clip_.y() + clip_.height(); }
    bool inside(QPointF p) const { return p.x() >= left() && p.x() <= right() && p.y() >= top() && p.y() <= bottom(); }

    QRect clip_;
    QTransform back_;
};

// A landing coordinate this close to a source pixel's edge may be taken by either pixel.
bool onAnEdge(double coordinate) { return std::abs(coordinate - std::round(coordinate)) < 1e-7; }

// What is drawn: the source's pixels within the clip, each weighted by the mask's alpha (a mask of
// the clip's size lying over it; none weighs every pixel fully).
struct Drawn {
    QImage source;
    QRect clip;
    std::optional<QImage> mask;

    explicit Drawn(const QImage& image) : source(image), clip(image.rect()) {}
    Drawn(const QImage& image, const QRect& part, std::optional<QImage> weights)
        : source(image), clip(part), mask(std::move(weights))
    {
    }

    int weightAt(int column, int row) const
    {
        return mask ? qAlpha(mask->pixel(column - clip.x(), row - clip.y())) : 255;
    }
};

// Every channel times w / 255, rounded to nearest.
QRgb weighted(QRgb p, int w)
{
    const auto ch = [w](int v) { return int(std::floor(v * w / 255.0 + 0.5)); };
    return qRgba(ch(qRed(p)), ch(qGreen(p)), ch(qBlue(p)), ch(qAlpha(p)));
}

// The weighted source pixels a landing point may take: the nearest in the clip, or either side of
// an edge it sits on; and whether any of them is weighted only in part.
struct Candidates {
    std::vector<QRgb> pixels;
    bool partlyWeighted = false;
};

Candidates candidates(const Drawn& d, const Expected& e)
{
    const QRect& c = d.clip;
    const auto column = [&](double u) { return Model::nearest(u, c.x(), c.x() + c.width()); };
    const auto row = [&](double v) { return Model::nearest(v, c.y(), c.y() + c.height()); };
    std::vector<int> columns{column(e.u)};
    std::vector<int> rows{row(e.v)};
    if (onAnEdge(e.u))
        columns = {column(std::round(e.u)), column(std::round(e.u) - 1)};
    if (onAnEdge(e.v))
        rows = {row(std::round(e.v)), row(std::round(e.v) - 1)};
    Candidates found;
    for (const int r : rows) {
        for (const int col : columns) {
            const int w = d.weightAt(col, r);
            found.partlyWeighted = found.partlyWeighted || (w != 0 && w != 255);
            found.pixels.push_back(weighted(d.source.pixel(col, r), w));
        }
    }
    return found;
}

QImage transparentLike(const QImage& source)
{
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Compares a result with the model of drawing over `below` (what the target held before):
// wholly covered pixels exactly where nothing lies below and the weights are whole (within a unit
// or two elsewhere: the weighting and the blend round), partly covered ones in proportion to
// their coverage within `tolerance` per channel, the rest untouched. Answers the number of
// mismatches, reporting the first few.
int mismatches(const QImage& result, const QImage& below, const Drawn& drawn, const QTransform& sourceToTarget,
               int tolerance, const std::string& what)
{
    const Model model(drawn.clip, sourceToTarget);
    int wrong = 0;
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const QRgb got = result.pixel(x, y);
            const QRgb under = below.pixel(x, y);
            const Expected e = model.at(x, y);
            const Candidates found = candidates(drawn, e);
            bool ok = false;
            for (const QRgb want : found.pixels) {
                if (e.whole && under == 0 && !found.partlyWeighted) {
                    ok = ok || got == want;
                    continue;
                }
                const int allowed = e.whole ? 2 : tolerance;
                const double keep = 1 - qAlpha(want) * e.coverage / 255;
                bool near = true;
                for (const int shift : {0, 8, 16, 24}) {
                    const double expected = channel(want, shift) * e.coverage + channel(under, shift) * keep;
                    near = near && std::abs(channel(got, shift) - expected) <= allowed;
                }
                ok = ok || near;
            }
            if (!ok && ++wrong <= 3) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << " over "
                              << under << std::dec << ", coverage " << e.coverage << ", lands at " << e.u << ", "
                              << e.v;
            }
        }
    }
    return wrong;
}

// The whole source drawn onto transparency.
int mismatches(const QImage& result, const QImage& source, const QTransform& sourceToTarget, int tolerance,
               const std::string& what)
{
    return mismatches(result, transparentLike(result), Drawn(source), sourceToTarget, tolerance, what);
}

}

TEST(TransformedImageKernel, MatchesAPlainModelOverAnglesZoomsAndSizes)
{
    const QSize sizes[] = {{1, 1}, {7, 3}, {333, 211}, {1200, 901}};
    const double angles[] = {0, 30, -45, 90, 180, 12.5, 359, 270};
    const double zooms[] = {10, 80, 100, 137, 250};
    for (const QSize size : sizes) {
        for (const bool translucent : {false, true}) {
            const QImage source = content(size.width(), size.height(), translucent);
            // The canvas's logical size is the bitmap's, or a fraction of a pixel off it.
            for (const QSizeF canvas : {QSizeF(size), QSizeF(size.width() - 0.4, size.height() + 0.3)}) {
                for (const double angle : angles) {
                    for (const double zoom : zooms) {
                        // The large image is slow to model: every angle once, shrunk once.
                        if (size.width() > 400 && zoom != 137 && !(zoom == 80 && angle == 30))
                            continue;
                        const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height())
                            + (translucent ? " translucent" : " opaque") + " on " + std::to_string(canvas.width())
                            + " at " + std::to_string(angle) + "° " + std::to_string(zoom) + "%";
                        const QTransform t = turnedAndZoomed(size, canvas.width(), canvas.height(), angle, zoom);
                        QImage result = transparentLike(source);
                        RasterKernels::drawTransformed(result, source, t);
                        EXPECT_EQ(mismatches(result, source, t, 6, what), 0) << what;
                    }
                }
            }
        }
    }
}

// What lies underneath shows through translucent and partly covered pixels.
TEST(TransformedImageKernel, DrawsSourceOverWhatIsThere)
{
    const QImage source = content(40, 30, true);
    const QColor under(30, 90, 200, 160);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(under);
    const QRgb below = result.pixel(0, 0);
    const QTransform t = turnedAndZoomed(source.size(), 40, 30, 30, 80);
    RasterKernels::drawTransformed(result, source, t);
    const Model model(source.rect(), t);
    int checked = 0;
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const Expected e = model.at(x, y);
            const QRgb got = result.pixel(x, y);
            if (e.coverage == 0) {
                EXPECT_EQ(got, below) << x << ", " << y;
                continue;
            }
            const QRgb src = source.pixel(Model::nearest(e.u, 0, 40), Model::nearest(e.v, 0, 30));
            const double srcAlpha = qAlpha(src) * e.coverage;
            const int tolerance = e.whole ? 1 : 6;
            for (const int shift : {0, 8, 16, 24}) {
                const double want = channel(src, shift) * e.coverage + channel(below, shift) * (1 - srcAlpha / 255);
                EXPECT_LE(std::abs(channel(got, shift) - want), tolerance) << x << ", " << y << " channel " << shift;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 40 * 30 / 3);
}

// A part of the source drawn through a mask, over transparency or over what the target holds:
// only the part's pixels, each weighted by the mask, landing where they land when the whole source
// is drawn, the part's own edges covered by their area.
TEST(TransformedImageKernel, APartThroughAMaskMatchesThePlainModel)
{
    const QImage translucent = content(333, 211, true);
    const QImage opaque = content(333, 211, false);
    struct Part {
        const char* name;
        QRect clip;
        bool masked;
    };
    const Part parts[] = {
        {"the whole source, masked", translucent.rect(), true},
        {"a rectangle inside", QRect(40, 30, 200, 150), false},
        {"a rectangle inside, masked", QRect(40, 30, 200, 150), true},
        {"a band along the bottom edge, masked", QRect(0, 150, 333, 61), true},
    };
    const std::pair<double, double> turns[] = {{0, 100},  {0, 50},   {30, 100}, {30, 80},
                                               {-45, 137}, {90, 100}, {180, 250}, {12.5, 63}};
    struct Layers {
        const QImage& source;
        bool overColour;
    };
    const Layers layers[] = {{translucent, false}, {translucent, true}, {opaque, false}};
    for (const Part& part : parts) {
        const std::optional<QImage> mask = part.masked ? std::optional(fadingEllipse(part.clip.size())) : std::nullopt;
        for (const Layers& drawnOver : layers) {
            for (const auto& [angle, zoom] : turns) {
                const std::string what = std::string(part.name) + (drawnOver.overColour ? " over a colour" : "")
                    + (&drawnOver.source == &opaque ? ", opaque" : "") + " at " + std::to_string(angle) + "° "
                    + std::to_string(zoom) + "%";
                const QTransform t = turnedAndZoomed(translucent.size(), 333, 211, angle, zoom);
                const QImage below
                    = drawnOver.overColour ? filled(333, 211, QColor(30, 90, 200, 160)) : transparentLike(translucent);
                QImage result = below.copy();
                RasterKernels::drawTransformed(result, drawnOver.source, t, part.clip, mask ? &*mask : nullptr);
                EXPECT_EQ(mismatches(result, below, Drawn(drawnOver.source, part.clip, mask), t, 6, what), 0) << what;
            }
        }
    }
}

TEST(TransformedImageKernel, GivesTheSameBytesOnOneThreadAsOnMany)
{
    const QImage source = content(1200, 901, true);
    for (const double angle : {30.0, 90.0, 359.0}) {
        const QTransform t = turnedAndZoomed(source.size(), 1199.6, 901.3, angle, 137);
        QImage shared = transparentLike(source);
        RasterKernels::drawTransformed(shared, source, t);
        QImage alone = transparentLike(source);
        {
            const ParallelStrips::HelperLimit noHelpers(0);
            RasterKernels::drawTransformed(alone, source, t);
        }
        EXPECT_EQ(alone, shared) << angle;
        EXPECT_NE(alone, transparentLike(source)) << angle;
    }
    // A part through a mask too.
    const QRect part(100, 50, 900, 800);
    const QImage mask = fadingEllipse(part.size());
    for (const double angle : {30.0, 90.0}) {
        const QTransform t = turnedAndZoomed(source.size(), 1200, 901, angle, 80);
        QImage shared = transparentLike(source);
        RasterKernels::drawTransformed(shared, source, t, part, &mask);
        QImage alone = transparentLike(source);
        {
            const ParallelStrips::HelperLimit noHelpers(0);
            RasterKernels::drawTransformed(alone, source, t, part, &mask);
        }
        EXPECT_EQ(alone, shared) << "masked, " << angle;
        EXPECT_NE(alone, transparentLike(source)) << "masked, " << angle;
    }
}

// A transform that squeezes the source to nothing, or cannot be undone, or is not finite,
// draws nothing and harms nothing.
TEST(TransformedImageKernel, DegenerateTransformsDrawNothing)
{
    const QImage source = content(7, 3, false);
    const QImage blank = transparentLike(source);
    const QTransform cases[] = {
        QTransform::fromScale(0, 0),
        QTransform::fromScale(1e-9, 1e-9),
        QTransform::fromScale(1e300, 1e300),
        QTransform(NAN, 0, 0, 1, 0, 0),
        QTransform::fromTranslate(1e12, -1e12),
    };
    for (const QTransform& t : cases) {
        QImage result = transparentLike(source);
        RasterKernels::drawTransformed(result, source, t);
        EXPECT_EQ(result, blank) << t.m11() << " " << t.dx();
    }
    // A part with no pixels of the source draws nothing either.
    for (const QRect& clip : {QRect(2, 1, 0, 2), QRect(7, 0, 3, 3), QRect(-4, -4, 3, 3)}) {
        QImage result = transparentLike(source);
        RasterKernels::drawTransformed(result, source, QTransform(), clip, nullptr);
        EXPECT_EQ(result, blank) << clip.x() << ", " << clip.y() << ", " << clip.width();
    }
    // A hundredth of a single pixel leaves at most a trace of it.
    const QImage one = content(1, 1, false);
    QImage result = transparentLike(one);
    RasterKernels::drawTransformed(result, one, turnedAndZoomed(one.size(), 1, 1, 30, 1));
    EXPECT_LE(qAlpha(result.pixel(0, 0)), 1);
}

// The command on a whole layer whose canvas is not a whole number of pixels: the turn happens in
// the canvas's units, the bitmap stretched to them.
TEST(TransformedImageKernel, RotateZoomOfAWholeLayerMatchesTheModel)
{
    struct Case {
        double canvasWidth, canvasHeight, angle, zoom;
    };
    const Case cases[] = {{333.4, 210.6, 30, 80}, {332.6, 211, -45, 137}, {333, 211, 90, 100}, {333.3, 211.2, 180, 250}};
    const QImage source = content(333, 211, false);
    for (const Case& c : cases) {
        PixelCache cache;
        PaintLayer l = layer(source);
        ASSERT_TRUE(LRS::rotateZoomLayerPixels(cache, l, c.canvasWidth, c.canvasHeight, std::nullopt, c.angle, c.zoom));
        const QImage result = pixels(l).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(result.size(), source.size());
        const std::string what = std::to_string(c.angle) + "° " + std::to_string(c.zoom) + "%";
        EXPECT_EQ(mismatches(result, source, turnedAndZoomed(source.size(), c.canvasWidth, c.canvasHeight, c.angle, c.zoom),
                             7, what),
                  0)
            << what;
    }
}

// A selection of the whole canvas that leaves out one pixel turns as Select All does: the same
// bytes everywhere but at that pixel, which stays where it was, and where it would have landed.
TEST(TransformedImageKernel, ASelectionLeavingOutOnePixelTurnsAsSelectAllDoes)
{
    constexpr int width = 640, height = 480;
    const QImage photo = content(width, height, false);
    const QPoint leftOut(301, 187);
    QImage mask = filled(width, height, Qt::white);
    mask.setPixelColor(leftOut, QColor(0, 0, 0, 0));
    const PixelSelection all{0, 0, width, height, std::nullopt};
    const PixelSelection allButOne{0, 0, width, height, png(mask)};
    const std::pair<double, double> turns[] = {{0, 50}, {30, 100}, {30, 80}, {90, 100}, {-45, 137}, {12.5, 250}};
    for (const auto& [angle, zoom] : turns) {
        const std::string what = std::to_string(angle) + "° " + std::to_string(zoom) + "%";
        PixelCache cache;
        PaintLayer selectAll = layer(photo);
        PaintLayer oneLeftOut = layer(photo);
        ASSERT_TRUE(LRS::rotateZoomLayerPixels(cache, selectAll, width, height, all, angle, zoom)) << what;
        ASSERT_TRUE(LRS::rotateZoomLayerPixels(cache, oneLeftOut, width, height, allButOne, angle, zoom)) << what;
        const QImage expected = pixels(selectAll).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage result = pixels(oneLeftOut).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(result.size(), expected.size());
        const QTransform back = turnedAndZoomed(photo.size(), width, height, angle, zoom).inverted();
        int around = 0, elsewhere = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (result.pixel(x, y) == expected.pixel(x, y))
                    continue;
                const QPointF from = back.map(QPointF(x + 0.5, y + 0.5));
                const bool landsOnIt = std::abs(from.x() - (leftOut.x() + 0.5)) <= 0.5 + 1e-6
                    && std::abs(from.y() - (leftOut.y() + 0.5)) <= 0.5 + 1e-6;
                const bool aroundIt = landsOnIt || QPoint(x, y) == leftOut;
                if (!aroundIt && ++elsewhere <= 3)
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") differs from Select All's";
                around += aroundIt ? 1 : 0;
            }
        }
        EXPECT_EQ(elsewhere, 0) << what;
        const int landed = int(std::ceil(zoom / 100 + 1) * std::ceil(zoom / 100 + 1));
        EXPECT_LE(around, landed + 1) << what;
    }
}

// A masked selection turns as the model has it: what the mask selects is cleared in proportion,
// then the selected pixels, each weighted by the mask, land over what is left, taken as the whole
// layer's are. An ellipse half off the canvas selects the part of its mask on the canvas.
TEST(TransformedImageKernel, AMaskedSelectionTurnsAsTheModelHasIt)
{
    constexpr int width = 333, height = 211;
    const QImage photo = content(width, height, true);
    struct Case {
        const char* name;
        QRect ellipse;
        double angle, zoom;
    };
    const Case cases[] = {
        {"inside", QRect(40, 30, 200, 150), 30, 80},
        {"inside", QRect(40, 30, 200, 150), 90, 100},
        {"inside", QRect(41, 30, 199, 151), -45, 137},
        {"inside", QRect(40, 30, 200, 150), 0, 50},
        {"half off the left edge", QRect(-100, 40, 200, 150), 30, 80},
        {"half off the left edge", QRect(-100, 40, 200, 150), 180, 100},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + " at " + std::to_string(c.angle) + "° " + std::to_string(c.zoom) + "%";
        PixelCache cache;
        const std::optional<PngData> maskPng = LRS::ellipseSelectionMask(cache, c.ellipse.width(), c.ellipse.height());
        ASSERT_TRUE(maskPng);
        const PixelSelection selection{double(c.ellipse.x()), double(c.ellipse.y()), double(c.ellipse.width()),
                                       double(c.ellipse.height()), maskPng};
        PaintLayer l = layer(photo);
        ASSERT_TRUE(LRS::rotateZoomLayerPixels(cache, l, width, height, selection, c.angle, c.zoom)) << what;
        const QImage result = pixels(l).convertToFormat(QImage::Format_ARGB32_Premultiplied);

        // The part of the ellipse on the canvas, and its mask there.
        const QRect work = c.ellipse & photo.rect();
        const QImage mask = PngCodec::decode(*maskPng)
                                .value_or(QImage())
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .copy(work.translated(-c.ellipse.topLeft()));
        const Drawn drawn(photo, work, mask);
        QImage below = photo.copy();
        for (int y = work.top(); y <= work.bottom(); ++y)
            for (int x = work.left(); x <= work.right(); ++x)
                below.setPixel(x, y, weighted(photo.pixel(x, y), 255 - drawn.weightAt(x, y)));
        const QPointF centre = QRectF(work).center();
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(c.angle);
        t.scale(c.zoom / 100, c.zoom / 100);
        t.translate(-centre.x(), -centre.y());
        EXPECT_EQ(mismatches(result, below, drawn, t, 7, what), 0) << what;
    }
}
