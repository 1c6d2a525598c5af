#include "models/pixels/PixelRuns.h"

#include "support/ImageRows.h"

#include <algorithm>

namespace {

// Runs this many equal pixels apart or closer are joined: a run costs about as much as these.
constexpr int joinedGap = 4;

}

PixelRuns PixelRuns::between(const QImage& from, const QImage& to, const std::vector<std::pair<int, int>>& rows)
{
    PixelRuns runs;
    if (from.size() != to.size() || from.format() != QImage::Format_ARGB32_Premultiplied
        || to.format() != QImage::Format_ARGB32_Premultiplied)
        return runs;
    runs.size_ = from.size();
    const int width = from.width();
    for (auto [first, last] : rows) {
        first = std::clamp(first, 0, from.height());
        last = std::clamp(last, first, from.height());
        for (int y = first; y < last; ++y) {
            const auto* a = reinterpret_cast<const std::uint32_t*>(from.constScanLine(y));
            const auto* b = reinterpret_cast<const std::uint32_t*>(to.constScanLine(y));
            for (int x = 0; x < width;) {
                if (a[x] == b[x]) {
                    ++x;
                    continue;
                }
                // A run: to the last difference with no gap of more than joinedGap equal pixels.
                int end = x + 1;
                for (int probe = end; probe < width && probe <= end + joinedGap; ++probe)
                    if (a[probe] != b[probe])
                        end = probe + 1;
                runs.runs_.push_back(Run{y, x, end - x});
                runs.pixels_.insert(runs.pixels_.end(), a + x, a + end);
                x = end;
            }
        }
    }
    return runs;
}

bool PixelRuns::putInto(QImage& image) const
{
    if (image.size() != size_ || image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (runs_.empty())
        return true;
    const ImageRows out(image);
    const std::uint32_t* pixels = pixels_.data();
    for (const Run& run : runs_) {
        std::copy_n(pixels, run.length, out.row<std::uint32_t>(run.y) + run.x);
        pixels += run.length;
    }
    return true;
}

qint64 PixelRuns::bytes() const
{
    return qint64(runs_.capacity() * sizeof(Run) + pixels_.capacity() * sizeof(std::uint32_t));
}
