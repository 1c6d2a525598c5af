#include "views/canvas/CanvasRenderer.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/ImageReduction.h"
#include "models/pixels/PixelCache.h"
#include "raster/MovedPixels.h"
#include "support/ImageRows.h"
#include "support/ParallelStrips.h"
#include "views/canvas/BelowSelectedComposite.h"
#include "views/canvas/LayerCoverage.h"

#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace CanvasRenderer {
namespace {

constexpr int tileSize = 22;

const QPixmap& checkerTexture()
{
    // Two by two tiles; the tile at the canvas's top-left corner is the gray one.
    static const QPixmap texture = [] {
        QPixmap pixmap(2 * tileSize, 2 * tileSize);
        pixmap.fill(Qt::white);
        QPainter p(&pixmap);
        p.fillRect(0, 0, tileSize, tileSize, checkerGray());
        p.fillRect(tileSize, tileSize, tileSize, tileSize, checkerGray());
        return pixmap;
    }();
    return texture;
}

double roundHalfAway(double v) { return std::round(v); }

// Device pixels per point along the painter's axes; 1 when it turns or mirrors.
double deviceScale(const QPainter& painter)
{
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxScale && device.m11() > 0 ? device.m11() : 1;
}

// Rows of screen pixels gathered at a time: a band stays in the cache between its gathering and
// its blending.
constexpr int bandRows = 64;
// Moved pixels are worked out on several threads: a taller band keeps them all busy.
constexpr int movedBandRows = 256;

// The screen pixels whose centres lie in the rectangle (viewport coordinates), limited to
// `within`. Every repaint cuts a rectangle that falls between pixels (a fractional zoom, a canvas
// centred on a half pixel) by this one rule, so a pixel belongs to the canvas, or to an image on
// it, the same way whichever part of the viewport is repainted.
QRect pixelsCentredIn(const QRectF& r, const QRect& within)
{
    if (within.isEmpty() || !(r.width() > 0) || !(r.height() > 0))
        return {};
    const auto edge = [](double v, int low, int high) {
        return int(std::clamp(std::ceil(v - 0.5), double(low), double(high)));
    };
    const int left = edge(r.left(), within.left(), within.right() + 1);
    const int right = edge(r.right(), within.left(), within.right() + 1);
    const int top = edge(r.top(), within.top(), within.bottom() + 1);
    const int bottom = edge(r.bottom(), within.top(), within.bottom() + 1);
    return QRect(left, top, right - left, bottom - top);
}

// Where the screen pixels of one axis take their source pixels from: the source pixel under each
// pixel's centre, worked out from the pixel's own position only. The painter's scaled drawImage
// steps from the first pixel it draws with a rounded increment, so a pixel near a source boundary
// could take another source pixel in a partial repaint than in a full one.
// Below full size the source is a level of the image (ImageReduction): the pixel of that level
// under the centre, the one whose block holds the image pixel there.
struct AxisMap {
    double origin; // where source pixel 0 starts on screen
    double scale;  // source pixels per screen pixel
    int limit;     // source pixels along the axis
    int level = 0; // halvings of the source read

    int operator()(int screen) const
    {
        const double s = std::floor((screen + 0.5 - origin) * scale);
        return int(std::clamp(s, 0.0, double(limit - 1))) >> level;
    }
};

// The painter's coverage for an opacity, as its raster engine takes it (a 0–256 scale, then 0–255).
uint opacityAlpha(double opacity)
{
    return (uint(std::lround(std::clamp(opacity, 0.0, 1.0) * 256)) * 255) >> 8;
}

// Every channel of a pixel times alpha / 255, rounded as the painter's raster engine rounds, two
// channels a word.
inline QRgb fadePixel(QRgb p, uint alpha)
{
    uint redBlue = (p & 0x00ff00ffu) * alpha;
    redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    uint alphaGreen = ((p >> 8) & 0x00ff00ffu) * alpha;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return redBlue | alphaGreen;
}

// A row of pixels faded; `in` may be `out`. Four at a time, which the compiler turns into one
// vector operation each.
void fadeRow(const QRgb* in, QRgb* out, int count, uint alpha)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const QRgb a = in[i], b = in[i + 1], c = in[i + 2], d = in[i + 3];
        out[i] = fadePixel(a, alpha);
        out[i + 1] = fadePixel(b, alpha);
        out[i + 2] = fadePixel(c, alpha);
        out[i + 3] = fadePixel(d, alpha);
    }
    for (; i < count; ++i)
        out[i] = fadePixel(in[i], alpha);
}

// What drawHardImage reads: an image of `full` pixels, or one of its levels.
struct Source {
    QImage image;    // the image, or its level `level`
    QSize full;      // the image's own size
    int level = 0;   // the level drawn
    bool reduces = false; // image is the full image: the level's pixels are made as they are drawn
    // An edit's image, read for the rows it took (made as they are drawn below full size); its
    // other rows are its source's at full size, and `image` below it (the level of the pixels the
    // edit started from, or null where they are transparent).
    const CopyOnWriteImage* edit = nullptr;
    // At full size, the rows of the edit's source not held in memory, as a whole image.
    QImage unheld;
    // Pixels being moved over the layer: `image` is the layer's pixels (or its level), the rows
    // read are the moved layer's, made as they are drawn.
    const MovedPixels* moved = nullptr;
};

// One pixel row of transparency at least `width` wide.
const QRgb* transparentRow(int width)
{
    thread_local std::vector<QRgb> row;
    if (row.size() < size_t(width))
        row.assign(size_t(width), 0);
    return row.data();
}

// The level rows of an edit's image that it took, within [first, last]: the first and the last.
std::optional<std::pair<int, int>> takenLevelRows(const CopyOnWriteImage& edit, int level, int first, int last)
{
    std::optional<std::pair<int, int>> taken;
    for (int r = first; r <= last; ++r) {
        if (!edit.isTaken(r << level))
            continue;
        if (!taken)
            taken = std::pair{r, r};
        taken->second = r;
    }
    return taken;
}

// Where an image stretched over a canvas rectangle lands on the device's pixels, and which of its
// pixels each of them shows.
struct Placement {
    // The painter only moves points by whole pixels; otherwise the work is done on the device's
    // pixels and drawn with the painter's scale undone.
    bool pointsArePixels = true;
    QTransform device;
    QRectF onPixels; // the rectangle on the device's pixels
    QRect area;      // the device pixels of the area repainted
    bool areaIsWhole = false; // the area ends on whole device pixels: drawing `area` fills it
    QRect shown;     // the device pixels drawn
    AxisMap mapX{0, 0, 0};
    AxisMap mapY{0, 0, 0};

    // The source pixels the shown pixels read (of the source's level).
    QRect read() const
    {
        return QRect(QPoint(mapX(shown.left()), mapY(shown.top())), QPoint(mapX(shown.right()), mapY(shown.bottom())));
    }
};

// Nothing when the painter turns or mirrors (the canvas never paints so).
std::optional<Placement> placed(const QPainter& painter, const Source& source, const QRectF& target, const Input& in,
                                const QRect& area)
{
    Placement p;
    const QRectF screen(in.canvasOrigin + target.topLeft() * in.zoom, target.size() * in.zoom);
    p.device = painter.deviceTransform();
    const QTransform& device = p.device;
    p.pointsArePixels = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
        && device.dy() == std::floor(device.dy());
    if (!p.pointsArePixels && (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0)))
        return std::nullopt;
    const QTransform toPixels = p.pointsArePixels ? QTransform() : device;
    const QRectF pixelArea = toPixels.mapRect(QRectF(area));
    p.area = pixelsCentredIn(pixelArea, pixelArea.toAlignedRect());
    p.areaIsWhole = QRectF(p.area) == pixelArea;
    p.onPixels = toPixels.mapRect(screen);
    p.shown = pixelsCentredIn(p.onPixels, p.area);
    const QSize full = source.full;
    p.mapX = AxisMap{p.onPixels.left(), full.width() / p.onPixels.width(), full.width(), source.level};
    p.mapY = AxisMap{p.onPixels.top(), full.height() / p.onPixels.height(), full.height(), source.level};
    return p;
}

// The image in the format the pixels are worked out in.
QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Which source pixels the shown pixels read, along each row: with one image pixel per screen
// pixel, each shows its own, at `offset` from it; otherwise the column `columns` lists for it.
struct ShownColumns {
    bool oneToOne = false;
    QPoint offset;
    std::vector<int> columns; // counted from `columnOrigin` of shownColumns
};

// `readSize`: the size of the level read; `columnOrigin`: the level column the columns count from.
ShownColumns shownColumns(const Placement& place, int level, QSize readSize, int columnOrigin)
{
    ShownColumns c;
    const QRectF& onPixels = place.onPixels;
    c.oneToOne = level == 0 && onPixels.width() == readSize.width() && onPixels.height() == readSize.height();
    // With one image pixel per screen pixel, the whole-pixel offset of the image's first pixel on
    // screen takes every pixel to its own.
    const QPoint first(int(std::ceil(onPixels.left() - 0.5)), int(std::ceil(onPixels.top() - 0.5)));
    c.offset = QPoint(place.mapX(first.x()), place.mapY(first.y())) - first;
    if (!c.oneToOne) {
        c.columns.resize(size_t(place.shown.width()));
        for (int x = 0; x < place.shown.width(); ++x)
            c.columns[size_t(x)] = place.mapX(place.shown.left() + x) - columnOrigin;
    }
    return c;
}

// Runs draw with the painter on the device's pixels (its scale undone where points are not
// pixels), then puts the painter back.
template <typename Draw>
void onDevicePixels(QPainter& painter, const Placement& place, const Draw& draw)
{
    painter.save();
    if (!place.pointsArePixels)
        painter.setWorldTransform(place.device.inverted() * painter.worldTransform());
    draw();
    painter.restore();
}

// Draws the shown pixels a band of rows at a time: screen row y shows source row rowAt(y), whose
// shown pixels makeRow(row, to, scratch) makes into `to`. Bands are made on several threads when
// `parallel`.
template <typename RowAt, typename MakeRow>
void drawBands(QPainter& painter, const QRect& shown, bool parallel, const RowAt& rowAt, const MakeRow& makeRow)
{
    const int width = shown.width();
    QImage band(width, std::min(parallel ? movedBandRows : bandRows, shown.height()),
                QImage::Format_ARGB32_Premultiplied);
    const ImageRows out(band);
    for (int top = shown.top(); top <= shown.bottom(); top += band.height()) {
        const int rows = std::min(band.height(), shown.bottom() + 1 - top);
        const auto makeRows = [&](int begin, int end) {
            std::vector<QRgb> scratch;
            int previousRow = -1;
            for (int i = begin; i < end; ++i) {
                QRgb* to = out.row(i);
                const int row = rowAt(top + i);
                if (row == previousRow) {
                    std::copy_n(out.row(i - 1), width, to);
                    continue;
                }
                previousRow = row;
                makeRow(row, to, scratch);
            }
        };
        if (parallel)
            ParallelStrips::runBands(rows, 16, makeRows);
        else
            makeRows(0, rows);
        painter.drawImage(QPoint(shown.left(), top), band, QRect(0, 0, width, rows));
    }
}

// Draws the shown pixels of rows read whole: sourceRow(row) points at the pixels of a source row,
// from the column the shown columns count from.
template <typename RowAt, typename SourceRow>
void drawSourceRows(QPainter& painter, const QRect& shown, const ShownColumns& c, uint alpha, const RowAt& rowAt,
                    const SourceRow& sourceRow)
{
    const int width = shown.width();
    drawBands(painter, shown, false, rowAt, [&](int row, QRgb* to, std::vector<QRgb>&) {
        const QRgb* from = sourceRow(row);
        if (c.oneToOne) {
            fadeRow(from + shown.left() + c.offset.x(), to, width, alpha);
            return;
        }
        for (int x = 0; x < width; ++x)
            to[x] = from[c.columns[size_t(x)]];
        if (alpha != 255)
            fadeRow(to, to, width, alpha);
    });
}

// An image, or the level of it the source names, made here from the image's pixels when the
// source says so.
void drawImagePixels(QPainter& painter, const Source& source, const Placement& place, uint alpha)
{
    const int level = source.level;
    // The level's pixels read: its pixels from `corner` of the level on.
    QPoint corner(0, 0);
    QImage image;
    if (source.reduces && level > 0) {
        const QRect needed = place.read();
        image = ImageReduction::halvedRegion(source.image, level, needed);
        corner = needed.topLeft();
    } else {
        image = premultiplied(source.image);
    }
    if (image.isNull())
        return;
    const QRect& shown = place.shown;
    const ShownColumns c = shownColumns(place, level, image.size(), corner.x());
    onDevicePixels(painter, place, [&] {
        if (c.oneToOne && alpha == 255) {
            painter.drawImage(shown.topLeft(), image, QRect(shown.topLeft() + c.offset, shown.size()));
            return;
        }
        const auto* pixels = image.constBits();
        const qsizetype stride = image.bytesPerLine();
        drawSourceRows(
            painter, shown, c, alpha,
            [&](int y) { return c.oneToOne ? y + c.offset.y() : place.mapY(y) - corner.y(); },
            [&](int row) { return reinterpret_cast<const QRgb*>(pixels + row * stride); });
    });
}

// An edit's image: its own rows where it took them (below full size, the level rows over them made
// here from its image), its source's elsewhere.
void drawEditPixels(QPainter& painter, const Source& source, const Placement& place, uint alpha)
{
    const CopyOnWriteImage& edit = *source.edit;
    const QImage& editImage = edit.image();
    const int level = source.level;
    // The level rows made from the edit's image: its pixels from `corner` of the level on.
    QPoint corner(0, 0);
    QImage image;
    if (level > 0) {
        // Only the level rows over rows the edit took are made from its image.
        const QRect needed = place.read();
        if (const auto taken = takenLevelRows(edit, level, needed.top(), needed.bottom())) {
            const QRect rows(needed.left(), taken->first, needed.width(), taken->second - taken->first + 1);
            image = ImageReduction::halvedRegion(editImage, level, rows);
            corner = rows.topLeft();
        }
    } else {
        image = editImage;
    }
    const auto* pixels = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    const int width = editImage.width();
    const auto sourceRow = [&](int row) -> const QRgb* {
        if (level > 0) {
            if (edit.isTaken(row << level))
                return reinterpret_cast<const QRgb*>(pixels + (row - corner.y()) * stride) - corner.x();
            return source.image.isNull() ? transparentRow(width)
                                         : reinterpret_cast<const QRgb*>(source.image.constScanLine(row));
        }
        if (const uchar* held = edit.heldRow(row))
            return reinterpret_cast<const QRgb*>(held);
        return source.unheld.isNull() ? transparentRow(width)
                                      : reinterpret_cast<const QRgb*>(source.unheld.constScanLine(row));
    };
    // Its rows are read whole from their own place, so its columns count from the level's left
    // edge.
    const ShownColumns c = shownColumns(place, level, ImageReduction::levelSize(editImage.size(), level), 0);
    onDevicePixels(painter, place, [&] {
        drawSourceRows(
            painter, place.shown, c, alpha, [&](int y) { return c.oneToOne ? y + c.offset.y() : place.mapY(y); },
            sourceRow);
    });
}

// Pixels being moved over their layer: the moved layer's shown pixels (of the level drawn) are
// worked out from the layer's as they are drawn, on several threads, each shown pixel once where
// the level is wider than the screen.
void drawMovedPixels(QPainter& painter, const Source& source, const Placement& place, uint alpha)
{
    const MovedPixels& moved = *source.moved;
    const int level = source.level;
    const QImage image = premultiplied(source.image);
    if (image.isNull())
        return;
    const QRect& shown = place.shown;
    const int width = shown.width();
    // The level's pixels read.
    const QRect read = place.read() & QRect(QPoint(0, 0), image.size());
    const ShownColumns c = shownColumns(place, level, image.size(), 0);
    const auto rowAt = [&](int y) {
        return std::clamp(c.oneToOne ? y + c.offset.y() : place.mapY(y), 0, image.height() - 1);
    };
    const auto makeRow = [&](int row, QRgb* to, std::vector<QRgb>& scratch) {
        if (c.oneToOne) {
            const int from = shown.left() + c.offset.x();
            moved.levelRow(image, level, row, from, from + width, to);
        } else if (width <= read.width()) {
            moved.levelColumns(image, level, row, c.columns.data(), width, to);
        } else {
            scratch.resize(size_t(read.width()));
            moved.levelRow(image, level, row, read.left(), read.right() + 1, scratch.data());
            for (int x = 0; x < width; ++x)
                to[x] = scratch[size_t(c.columns[size_t(x)] - read.left())];
        }
        if (alpha != 255)
            fadeRow(to, to, width, alpha);
    };
    onDevicePixels(painter, place, [&] { drawBands(painter, shown, true, rowAt, makeRow); });
}

// Draws the image stretched over a canvas rectangle, hard pixels, into the screen pixels of
// `area` (viewport coordinates) whose centres the rectangle covers, at the opacity.
// The screen's own pixels count: on a screen of two pixels a point, each pixel shows the image
// pixel under its centre, as many as the zoom puts there; below full size, the pixel of the
// source's level under its centre. The opacity is applied here, pixel by pixel: the painter's
// own rounds differently in the middle of a long span than at its ends.
void drawHardImage(QPainter& painter, const Source& source, const QRectF& target, const Input& in, const QRect& area,
                   double opacity)
{
    const QImage& anyImage = source.edit ? source.edit->image() : source.image;
    if (anyImage.isNull() || !(target.width() > 0) || !(target.height() > 0))
        return;
    const uint alpha = opacityAlpha(opacity);
    if (alpha == 0)
        return;
    const std::optional<Placement> place = placed(painter, source, target, in, area);
    if (!place) {
        painter.save();
        painter.setOpacity(opacity);
        painter.drawImage(QRectF(in.canvasOrigin + target.topLeft() * in.zoom, target.size() * in.zoom), anyImage);
        painter.restore();
        return;
    }
    if (place->shown.isEmpty())
        return;
    if (source.edit)
        drawEditPixels(painter, source, *place, alpha);
    else if (source.moved)
        drawMovedPixels(painter, source, *place, alpha);
    else
        drawImagePixels(painter, source, *place, alpha);
}

void drawPixelGrid(QPainter& painter, const Input& in, const QRectF& canvasScreen, const QRectF& visible)
{
    const PaintProject& project = *in.project;
    const double w = project.canvasWidth;
    const double h = project.canvasHeight;
    const QRectF r = in.visiblePixelRect.normalized() & QRectF(0, 0, w, h);
    if (r.isEmpty())
        return;
    const double columnLimit = std::max(1.0, std::floor(w));
    const double rowLimit = std::max(1.0, std::floor(h));
    // Lines run across the canvas; only their visible stretch is handed to the painter.
    const double top = std::max(canvasScreen.top(), visible.top());
    const double bottom = std::min(canvasScreen.bottom(), visible.bottom());
    const double left = std::max(canvasScreen.left(), visible.left());
    const double right = std::min(canvasScreen.right(), visible.right());
    QVector<QLineF> lines;
    for (double x = std::max(0.0, std::floor(r.left())); x <= std::min(columnLimit, std::ceil(r.right())); ++x) {
        const double sx = canvasScreen.left() + x * in.zoom;
        if (sx >= visible.left() - 1 && sx <= visible.right() + 1)
            lines.append(QLineF(sx, top, sx, bottom));
    }
    for (double y = std::max(0.0, std::floor(r.top())); y <= std::min(rowLimit, std::ceil(r.bottom())); ++y) {
        const double sy = canvasScreen.top() + y * in.zoom;
        if (sy >= visible.top() - 1 && sy <= visible.bottom() + 1)
            lines.append(QLineF(left, sy, right, sy));
    }
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.22));
    pen.setWidthF(1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLines(lines);
}

void eraserCursorOverlay(QPainter& painter, const Input& in)
{
    const QPointF center = in.canvasOrigin + *in.eraserPoint * in.zoom;
    const double d = std::max(in.brushSize * in.zoom, 1.0);
    const QRectF circle(center.x() - d / 2, center.y() - d / 2, d, d);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    QPen outer(QColor::fromRgbF(1, 1, 1, 0.92));
    outer.setWidthF(1.5);
    painter.setPen(outer);
    painter.drawEllipse(circle);
    QPen inner(QColor::fromRgbF(0, 0, 0, 0.72));
    inner.setWidthF(1);
    painter.setPen(inner);
    painter.drawEllipse(circle);
}

}

void drawOutline(QPainter& painter, const QRectF& rect, const QColor& color)
{
    const QTransform device = painter.deviceTransform();
    const bool wholePixelShift = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
        && device.dy() == std::floor(device.dy());
    if (!wholePixelShift) {
        // Scaled (a high-density screen): the pen's own outline, as wide as the scale makes it.
        QPen pen(color);
        pen.setWidthF(1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        painter.restore();
        return;
    }
    // The outline runs through the pixels whose top-left corners the edges pass.
    const int left = int(std::floor(rect.left()));
    const int top = int(std::floor(rect.top()));
    const int right = int(std::floor(rect.right()));
    const int bottom = int(std::floor(rect.bottom()));
    painter.fillRect(QRect(left, top, right - left + 1, 1), color);
    if (bottom > top)
        painter.fillRect(QRect(left, bottom, right - left + 1, 1), color);
    // Qt hands a fill of 96 rows or more to threads of its own, one per 64 rows, and waits for
    // them: for a line one pixel wide, waking them costs far more than the pixels. The sides are
    // filled a few rows at a time.
    constexpr int rowsAtOnce = 95;
    const auto fillSide = [&](int x) {
        for (int y = top + 1; y < bottom; y += rowsAtOnce)
            painter.fillRect(QRect(x, y, 1, std::min(rowsAtOnce, bottom - y)), color);
    };
    if (bottom - top > 1) {
        fillSide(left);
        if (right > left)
            fillSide(right);
    }
}

QSize canvasPixelSize(const PaintProject& project)
{
    return QSize(int(std::lround(project.canvasWidth)), int(std::lround(project.canvasHeight)));
}

int shownLevel(QSize canvas, double devicePixelsPerCanvasPixel)
{
    if (canvas.isEmpty() || !(devicePixelsPerCanvasPixel > 0) || devicePixelsPerCanvasPixel >= 1)
        return 0;
    return ImageReduction::levelFor(canvas, QSizeF(canvas) * devicePixelsPerCanvasPixel);
}

QColor checkerGray()
{
    // The platform's standard gray (50 %) at 0.28 over white.
    const int v = int(std::lround(255 - 0.28 * (255 - 128)));
    return QColor(v, v, v);
}

namespace {

// What a repaint draws its layers with.
struct LayerPass {
    QPainter& painter;
    PixelCache& pixels;
    const Input& in;
    QRect visible; // the canvas's part of the repaint, viewport coordinates
    QRectF canvasRect;
    QSize canvasSize;
    int level;
};

// What an edit's image draws from: its own rows and, below full size, the level of the pixels it
// started from (`started`, the layer's bytes, or none where there were none) for the others.
Source editSource(const LayerPass& pass, const CopyOnWriteImage& edit, const std::optional<PngData>& started)
{
    Source source{QImage(), edit.size(), pass.level, true, &edit, QImage()};
    if (pass.level > 0) {
        if (started) {
            const std::optional<QImage> level = pass.pixels.reduced(*started, pass.level);
            if (level && level->size() == ImageReduction::levelSize(edit.size(), pass.level))
                source.image = *level;
            else if (const std::shared_ptr<const LayerRows> rows = edit.source(); rows && !rows->wholeImage().isNull())
                source.image = ImageReduction::halved(rows->wholeImage(), pass.level); // pixels stretched to the canvas
        }
        return source;
    }
    // Rows decoded only as the edit asks for them: the whole image is needed to show the others.
    if (started && !edit.holdsEveryRow()) {
        if (const std::optional<QImage> image = pass.pixels.decode(*started); image && image->size() == edit.size())
            source.unheld = *image;
    }
    return source;
}

// What moved pixels draw from: the layer's pixels at full size, or below it the level shown of the
// layer's bytes (the pixels, moved, are then those of that level).
Source movedSource(const LayerPass& pass, const MovedPixels& moved, const std::optional<PngData>& png)
{
    if (pass.level > 0 && png) {
        const std::optional<QImage> level = pass.pixels.reduced(*png, pass.level);
        if (level && level->size() == ImageReduction::levelSize(pass.canvasSize, pass.level)
            && level->format() == QImage::Format_ARGB32_Premultiplied)
            return Source{*level, pass.canvasSize, pass.level, false, nullptr, QImage(), &moved};
    }
    return Source{moved.layer(), moved.layer().size(), 0, false, nullptr, QImage(), &moved};
}

void drawTransparencyBackground(QPainter& painter, const Input& in, const QRect& visible)
{
    // Fixed 22-point tiles anchored at the canvas corner, one textured fill.
    QBrush checker(checkerTexture());
    checker.setTransform(QTransform::fromTranslate(in.canvasOrigin.x(), in.canvasOrigin.y()));
    painter.fillRect(visible, checker);
}

// Draws the visible layers [first, end) in order over what `under` draws. With the input's
// coverage, a layer empty over the repaint is not drawn, and `under` and the layers under a layer
// opaque over the whole repaint at full opacity are not drawn either. Counts what it drew in
// `rendered`.
void drawLayers(const LayerPass& pass, int first, int end, const std::function<void()>& under, Rendered& rendered)
{
    QPainter& painter = pass.painter;
    const Input& in = pass.in;
    const PaintProject& project = *in.project;
    // What each visible layer draws, from the top down, as far down as anything shows.
    struct LayerDraw {
        Source source; // a null image when the layer draws nothing
        // What an edit's rows are read from, kept while they are drawn.
        LayerRows::Pins pins;
        double opacity = 1;
        std::optional<Source> floating;
        QRectF floatingTarget;
    };
    std::vector<LayerDraw> draws;
    bool hidesBelow = false;
    for (int index = end - 1; index >= first && !hidesBelow; --index) {
        const PaintLayer* layer = &project.layers[size_t(index)];
        if (!layer->isVisible)
            continue;
        LayerDraw draw;
        draw.opacity = layer->opacity;
        const bool isLive = in.liveImage && !in.liveLayerID.isNull() && layer->id == in.liveLayerID;
        // The pixel cache's kept image of the layer, which the coverage may be asked about.
        bool kept = false;
        const bool isMoved = !isLive && in.movedPixels && !in.movedLayerID.isNull() && layer->id == in.movedLayerID;
        if (isLive) {
            in.liveImage->pin(draw.pins);
            draw.source = editSource(pass, *in.liveImage, layer->bitmapPNGData);
        } else if (isMoved) {
            draw.source = movedSource(pass, *in.movedPixels, layer->bitmapPNGData);
        } else if (const std::shared_ptr<const CopyOnWriteImage> completing
                   = pass.level == 0 && layer->bitmapPNGData ? pass.pixels.completing(*layer->bitmapPNGData) : nullptr) {
            // An edit's image still being completed as the layer's: read as it stands, not waited for.
            completing->pin(draw.pins);
            draw.pins.push_back(completing);
            draw.source = editSource(pass, *completing, std::nullopt);
        } else if (layer->bitmapPNGData) {
            const std::optional<QImage> image = pass.pixels.reduced(*layer->bitmapPNGData, pass.level);
            if (image && image->size() == ImageReduction::levelSize(pass.canvasSize, pass.level)) {
                draw.source = Source{*image, pass.canvasSize, pass.level, false, nullptr, QImage()};
                kept = true;
            } else if (image) {
                // Pixels of another size than the canvas's are stretched over it, at full size.
                if (const std::optional<QImage> own = pass.pixels.decode(*layer->bitmapPNGData))
                    draw.source = Source{*own, own->size(), 0, false, nullptr, QImage()};
            }
        }
        if (!isLive && project.floatingSelection && project.floatingSelection->layerID == layer->id
            && project.pixelSelection) {
            if (const std::optional<QImage> floating = pass.pixels.decode(project.floatingSelection->pngData)) {
                const PixelSelection& s = *project.pixelSelection;
                const QRectF r = QRectF(s.x, s.y, s.width, s.height).normalized();
                draw.floating = Source{*floating, floating->size(), 0, false, nullptr, QImage()};
                draw.floatingTarget = QRectF(roundHalfAway(r.x()), roundHalfAway(r.y()),
                                             std::max(roundHalfAway(r.width()), 1.0),
                                             std::max(roundHalfAway(r.height()), 1.0));
            }
        }
        if (in.coverage && kept) {
            if (const std::optional<Placement> place = placed(painter, draw.source, pass.canvasRect, in, pass.visible);
                place && !place->shown.isEmpty()) {
                // An opaque layer at full opacity writes every pixel it covers; drawn over the
                // whole repaint, it leaves nothing of what lies under it.
                const QRect read = place->read();
                hidesBelow = place->areaIsWhole && place->shown == place->area && opacityAlpha(draw.opacity) == 255
                    && in.coverage->isOpaque(draw.source.image, read);
                if (!hidesBelow && in.coverage->isEmpty(draw.source.image, read))
                    draw.source = Source{};
            }
        }
        draws.push_back(std::move(draw));
    }

    if (!hidesBelow)
        under();
    for (auto draw = draws.rbegin(); draw != draws.rend(); ++draw) {
        if (!draw->source.image.isNull() || draw->source.edit) {
            drawHardImage(painter, draw->source, pass.canvasRect, in, pass.visible, draw->opacity);
            ++rendered.images;
        }
        if (draw->floating) {
            drawHardImage(painter, *draw->floating, draw->floatingTarget, in, pass.visible, draw->opacity);
            ++rendered.images;
        }
    }
}

// The index of the selected layer when the layers under it may be drawn from a composite
// (BelowSelectedComposite); 0 otherwise. A composite is drawn on whole pixels (the painter only
// moves points by whole pixels), and holds no layer that changes between repaints (the live
// image, floating pixels).
int compositeBoundary(const QPainter& painter, const Input& in)
{
    if (!in.composite || in.viewportSize.isEmpty())
        return 0;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx())
        || device.dy() != std::floor(device.dy()))
        return 0;
    const PaintProject& project = *in.project;
    int selected = -1;
    for (size_t i = 0; i < project.layers.size(); ++i) {
        if (project.layers[i].id == project.selectedLayerID)
            selected = int(i);
    }
    if (selected <= 0)
        return 0;
    for (int i = 0; i < selected; ++i) {
        const PaintLayer& layer = project.layers[size_t(i)];
        if ((in.liveImage && layer.id == in.liveLayerID) || (in.movedPixels && layer.id == in.movedLayerID)
            || (project.floatingSelection && project.floatingSelection->layerID == layer.id))
            return 0;
    }
    return selected;
}

// Draws the composite of the checkerboard and layers [0, selected) over the repaint, drawing it
// first when none is kept for what they are now and the repaint covers most of the canvas the
// viewport shows (a composite costs a repaint of the whole of it). False when it drew nothing.
// What making the composite drew counts in `rendered`.
bool drawComposite(const LayerPass& pass, int selected, const QRectF& canvasScreen, Rendered& rendered)
{
    const Input& in = pass.in;
    const PaintProject& project = *in.project;
    BelowSelectedComposite::Key key;
    key.project = project.id;
    key.canvas = QSizeF(project.canvasWidth, project.canvasHeight);
    key.zoom = in.zoom;
    key.canvasOrigin = in.canvasOrigin;
    key.viewport = in.viewportSize;
    key.level = pass.level;
    key.layers.reserve(size_t(selected));
    for (int i = 0; i < selected; ++i) {
        const PaintLayer& layer = project.layers[size_t(i)];
        BelowSelectedComposite::Layer k;
        k.id = layer.id;
        if (layer.bitmapPNGData) {
            k.png = layer.bitmapPNGData->bufferIdentity();
            k.pngAlive = layer.bitmapPNGData->weakBuffer();
        }
        k.opacity = layer.opacity;
        k.isVisible = layer.isVisible;
        key.layers.push_back(std::move(k));
    }
    // The canvas's pixels in the viewport, which a composite holds.
    const QRect shown = pixelsCentredIn(canvasScreen, QRect(QPoint(0, 0), in.viewportSize));
    if (!shown.contains(pass.visible))
        return false;
    QImage composite = in.composite->find(key);
    if (composite.isNull()) {
        const qint64 shownArea = qint64(shown.width()) * shown.height();
        if (shownArea == 0 || qint64(pass.visible.width()) * pass.visible.height() * 2 < shownArea)
            return false;
        // From the composite of the bottom layers when one is kept (a layer further up selected,
        // or one added over the selected one): only the layers over those are drawn.
        const BelowSelectedComposite::Part part = in.composite->findPart(key);
        const int first = part.image.isNull() ? 0 : int(part.layers);
        if (first > 0) {
            composite = part.image.copy();
        } else {
            composite = QImage(in.viewportSize, QImage::Format_ARGB32_Premultiplied);
            composite.fill(Qt::transparent);
        }
        QPainter painter(&composite);
        painter.setClipRect(shown);
        const LayerPass whole{painter, pass.pixels, in, shown, pass.canvasRect, pass.canvasSize, pass.level};
        // Under the layers drawn lie the checkerboard and the layers of the part, where it holds
        // them; a layer that hides them writes every pixel shown whatever lies there.
        drawLayers(whole, first, selected, [&] {
            if (first > 0)
                return;
            drawTransparencyBackground(painter, in, shown);
            rendered.checkerboard = true;
        }, rendered);
        painter.end();
        in.composite->keep(std::move(key), composite);
    }
    // Every pixel of the composite over the canvas is opaque: it is copied as it is.
    pass.painter.save();
    pass.painter.setCompositionMode(QPainter::CompositionMode_Source);
    pass.painter.drawImage(pass.visible.topLeft(), composite, pass.visible);
    pass.painter.restore();
    return true;
}

}

Rendered render(QPainter& painter, PixelCache& pixels, const Input& in, const QRect& dirty)
{
    Rendered rendered;
    painter.save();
    painter.setClipRect(dirty);
    if (!in.project || !(in.zoom > 0)) {
        painter.fillRect(dirty, in.background);
        painter.restore();
        return rendered;
    }
    const PaintProject& project = *in.project;
    const double z = in.zoom;
    const QRectF canvasScreen(in.canvasOrigin, QSizeF(project.canvasWidth * z, project.canvasHeight * z));
    // The canvas's own screen pixels in the dirty rectangle, cut as every repaint cuts them.
    const QRect visible = pixelsCentredIn(canvasScreen, dirty);
    // The canvas's pixels are all written opaque below (the checkerboard, a composite copied as it
    // is, or a layer that hides everything under it), so the background goes only around them.
    for (const QRect& around : QRegion(dirty).subtracted(QRegion(visible)))
        painter.fillRect(around, in.background);
    // Whether a line `width` wide along the edges of `rect` crosses the dirty rectangle: the
    // painter's work for a clipped line grows with its length, seen or not.
    const QRectF dirtyArea(dirty);
    const auto edgesCross = [&](const QRectF& rect, double width) {
        const double reach = width + 1;
        return rect.adjusted(-reach, -reach, reach, reach).intersects(dirtyArea)
            && !rect.adjusted(reach, reach, -reach, -reach).contains(dirtyArea);
    };

    // A faint shadow under the canvas, as outlines only: filling it would cost a full canvas.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 8; ++i) {
        const QRectF shadow = canvasScreen.translated(0, 5).adjusted(-i, -i, i, i);
        if (edgesCross(shadow, 1))
            drawOutline(painter, shadow, QColor::fromRgbF(0, 0, 0, 0.18 * (1 - i / 9.0) / 2));
    }

    if (!visible.isEmpty()) {
        painter.setClipRect(visible, Qt::IntersectClip);
        const QRectF canvasRect(0, 0, project.canvasWidth, project.canvasHeight);
        const QSize canvasSize = canvasPixelSize(project);
        const int level = shownLevel(canvasSize, z * deviceScale(painter));

        const LayerPass pass{painter, pixels, in, visible, canvasRect, canvasSize, level};
        const int selected = compositeBoundary(painter, in);
        drawLayers(pass, selected, int(project.layers.size()), [&] {
            if (selected > 0 && drawComposite(pass, selected, canvasScreen, rendered)) {
                rendered.fromComposite = true;
                return;
            }
            drawLayers(pass, 0, selected, [&] {
                drawTransparencyBackground(painter, in, visible);
                rendered.checkerboard = true;
            }, rendered);
        }, rendered);

        // The edge line: one canvas pixel centred on the edge, its outer half clipped away.
        if (edgesCross(canvasScreen, z)) {
            QColor edge = in.foreground;
            edge.setAlphaF(0.18);
            QPen edgePen(edge);
            edgePen.setWidthF(z);
            edgePen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(edgePen);
            painter.drawRect(canvasScreen);
        }

        if (in.drawsPixelGrid)
            drawPixelGrid(painter, in, canvasScreen, QRectF(visible));
        painter.setClipRect(dirty);
    }

    // The canvas border, one point along the edge.
    if (edgesCross(canvasScreen, 1)) {
        QColor border = in.foreground;
        border.setAlphaF(0.45);
        drawOutline(painter, canvasScreen, border);
    }

    if (in.eraserPoint)
        eraserCursorOverlay(painter, in);
    painter.restore();
    return rendered;
}

}
