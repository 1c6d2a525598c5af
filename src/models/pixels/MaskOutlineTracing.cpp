/*
 * Turns a mask image into the line segments around its opaque pixels, then into closed loops. The
 * alpha channel is first reduced to one byte of 0 or 1 per pixel. Each row and column is then
 * scanned for pixels whose neighbour is unset or outside the image, and adjoining edges merge into
 * one run. Finally the runs are chained by their shared end points, which works because runs break
 * at every corner.
 */
#include "models/pixels/MaskOutlineTracing.h"

#include <algorithm>
#include <unordered_map>

namespace {

// 8-bit alpha above 25 is the 0.1 threshold of a selection mask.
constexpr int alphaThreshold = 25;

std::vector<unsigned char> alphaMask(const QImage& source)
{
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    std::vector<unsigned char> mask(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* out = mask.data() + size_t(y) * size_t(w);
        // Strictly above the threshold: alpha 25 (about 0.098) is outside the mask, 26 (about
        // 0.102) inside.
        for (int x = 0; x < w; ++x)
            out[x] = qAlpha(line[x]) > alphaThreshold ? 1 : 0;
    }
    return mask;
}

}

namespace MaskOutlineTracing {

SelectionMaskOutlinePlan buildOutline(const QImage& image)
{
    SelectionMaskOutlinePlan plan;
    const int w = image.width();
    const int h = image.height();
    if (image.isNull() || w <= 0 || h <= 0)
        return plan;
    plan.width = w;
    plan.height = h;
    const std::vector<unsigned char> a = alphaMask(image);
    // Does no bounds check, so the edge tests below must rule out the image border before they
    // look at a neighbour.
    auto at = [&](int x, int y) { return a[size_t(y) * size_t(w) + size_t(x)] != 0; };
    plan.segments.reserve(size_t(4) * size_t(std::max(w, h)));

    // A run of edge pixels along one line becomes one segment.
    auto rowRuns = [&](int edgeY, auto hasEdge) {
        int runStart = -1;
        // Goes one step past the last pixel, where edge is false, so a run reaching the border is
        // closed as well. In a row of width 3 with pixels 1 and 2 set, the run starts at 1 and
        // ends at x = 3.
        for (int x = 0; x <= w; ++x) {
            const bool edge = x < w && hasEdge(x);
            if (edge && runStart < 0)
                runStart = x;
            else if (!edge && runStart >= 0) {
                plan.segments.push_back({runStart, edgeY, x, edgeY});
                runStart = -1;
            }
        }
    };
    auto columnRuns = [&](int edgeX, auto hasEdge) {
        int runStart = -1;
        for (int y = 0; y <= h; ++y) {
            const bool edge = y < h && hasEdge(y);
            if (edge && runStart < 0)
                runStart = y;
            else if (!edge && runStart >= 0) {
                plan.segments.push_back({edgeX, runStart, edgeX, y});
                runStart = -1;
            }
        }
    };

    for (int y = 0; y < h; ++y) {
        // Top and bottom edges are scanned apart: where two pixels touch only diagonally, their
        // edges lie on the same line, and one scan would merge them across the corner.
        rowRuns(y, [&](int x) { return at(x, y) && (y == 0 || !at(x, y - 1)); });
        rowRuns(y + 1, [&](int x) { return at(x, y) && (y + 1 == h || !at(x, y + 1)); });
    }
    for (int x = 0; x < w; ++x) {
        columnRuns(x, [&](int y) { return at(x, y) && (x == 0 || !at(x - 1, y)); });
        columnRuns(x + 1, [&](int y) { return at(x, y) && (x + 1 == w || !at(x + 1, y)); });
    }
    plan.loops = joinIntoLoops(plan.segments);
    return plan;
}

std::vector<std::vector<QPoint>> joinIntoLoops(const std::vector<SelectionMaskOutlineSegment>& segments)
{
    // Both coordinates pass through quint32, so a negative y cannot spread its sign bits into the
    // half that holds x.
    auto pointKey = [](int x, int y) { return (quint64(quint32(x)) << 32) | quint32(y); };
    // The runs that end at each point; a corner where two diagonal pixels meet has four.
    std::unordered_map<quint64, std::vector<size_t>> runsAt;
    runsAt.reserve(segments.size() * 2);
    for (size_t i = 0; i < segments.size(); ++i) {
        const SelectionMaskOutlineSegment& s = segments[i];
        runsAt[pointKey(s.startX, s.startY)].push_back(i);
        runsAt[pointKey(s.endX, s.endY)].push_back(i);
    }
    std::vector<bool> used(segments.size(), false);
    std::vector<std::vector<QPoint>> loops;
    for (size_t first = 0; first < segments.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        const SelectionMaskOutlineSegment& start = segments[first];
        std::vector<QPoint> loop{QPoint(start.startX, start.startY), QPoint(start.endX, start.endY)};
        const QPoint origin = loop.front();
        // For a single pixel at (0, 0) the walk goes (0,0), (1,0), (1,1), (0,1), (0,0): five
        // points from four runs. It stops on its first return to the origin; if that is a corner
        // of four runs, the unused ones start or join another loop.
        while (loop.back() != origin) {
            const QPoint at = loop.back();
            std::vector<size_t>& candidates = runsAt[pointKey(at.x(), at.y())];
            size_t next = segments.size();
            for (size_t candidate : candidates)
                if (!used[candidate]) {
                    next = candidate;
                    break;
                }
            // A traced boundary always closes; a hand-made list of runs might not.
            if (next == segments.size())
                break;
            used[next] = true;
            const SelectionMaskOutlineSegment& s = segments[next];
            const QPoint a(s.startX, s.startY);
            const QPoint b(s.endX, s.endY);
            // Runs are stored left to right or top to bottom but may be walked either way, so the
            // end that is not the current point comes next.
            loop.push_back(a == at ? b : a);
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

}
