#include "models/pixels/PixelRuns.h"

#include "support/ImageRows.h"
#include "support/MemoryShortage.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>

namespace {

// Runs this many equal pixels apart or closer are joined: a run costs about as much as these.
constexpr int joinedGap = 4;
// Rows compared by one thread at a time.
constexpr size_t bandRows = 32;

}

PixelRuns PixelRuns::between(const QImage& from, const QImage& to, const std::vector<std::pair<int, int>>& rows)
{
    PixelRuns runs;
    if (from.size() != to.size() || from.format() != QImage::Format_ARGB32_Premultiplied
        || to.format() != QImage::Format_ARGB32_Premultiplied)
        return runs;
    runs.size_ = from.size();
    std::vector<std::pair<int, int>> lookedRuns;
    std::vector<int> looked;
    for (auto [first, last] : rows) {
        first = std::clamp(first, 0, from.height());
        last = std::clamp(last, first, from.height());
        if (first < last)
            lookedRuns.emplace_back(first, last);
        for (int y = first; y < last; ++y)
            looked.push_back(y);
    }
    // Bands of rows are compared on several threads, each into results of its own: an edit of the
    // whole layer changes every pixel of a level of millions.
    const int bands = int((looked.size() + bandRows - 1) / bandRows);
    using RowPair = std::function<void(int band, const std::uint32_t* a, const std::uint32_t* b, int y)>;
    const auto eachBand = [&](const RowPair& row) {
        const bool ran = ParallelStrips::run(bands, [&](int band) {
            const size_t end = std::min(looked.size(), size_t(band + 1) * bandRows);
            for (size_t i = size_t(band) * bandRows; i < end; ++i) {
                const int y = looked[i];
                row(band, reinterpret_cast<const std::uint32_t*>(from.constScanLine(y)),
                    reinterpret_cast<const std::uint32_t*>(to.constScanLine(y)), y);
            }
        });
        // A band fails only for want of memory as it stores its runs.
        if (!ran)
            throw std::bad_alloc();
    };
    const int width = from.width();
    // Counted first: where most pixels differ, the earlier image is kept whole, shared rather than
    // copied into runs.
    std::atomic<qint64> differing{0};
    eachBand([&](int, const std::uint32_t* a, const std::uint32_t* b, int) {
        qint64 count = 0;
        for (int x = 0; x < width; ++x)
            count += a[x] != b[x];
        differing.fetch_add(count, std::memory_order_relaxed);
    });
    if (differing.load() * 2 > qint64(width) * from.height()) {
        runs.whole_ = from;
        runs.wholeRows_ = std::move(lookedRuns);
        return runs;
    }
    // Each band's runs, joined in order.
    std::vector<PixelRuns> parts(size_t(std::max(bands, 0)));
    eachBand([&](int band, const std::uint32_t* a, const std::uint32_t* b, int y) {
        PixelRuns& part = parts[size_t(band)];
        for (int x = 0; x < width;) {
            if (a[x] == b[x]) {
                ++x;
                continue;
            }
            // A run: to the last difference with no gap of more than joinedGap equal pixels.
            int runEnd = x + 1;
            for (int probe = runEnd; probe < width && probe <= runEnd + joinedGap; ++probe)
                if (a[probe] != b[probe])
                    runEnd = probe + 1;
            if (MemoryShortage::isSimulated())
                throw std::bad_alloc();
            part.runs_.push_back(Run{y, x, runEnd - x});
            part.pixels_.insert(part.pixels_.end(), a + x, a + runEnd);
            x = runEnd;
        }
    });
    size_t runCount = 0;
    size_t pixelCount = 0;
    for (const PixelRuns& part : parts) {
        runCount += part.runs_.size();
        pixelCount += part.pixels_.size();
    }
    runs.runs_.reserve(runCount);
    runs.pixels_.reserve(pixelCount);
    for (const PixelRuns& part : parts) {
        runs.runs_.insert(runs.runs_.end(), part.runs_.begin(), part.runs_.end());
        runs.pixels_.insert(runs.pixels_.end(), part.pixels_.begin(), part.pixels_.end());
    }
    return runs;
}

bool PixelRuns::putInto(QImage& image) const
{
    if (image.size() != size_ || image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (!whole_.isNull()) {
        const ImageRows out(image);
        const size_t rowBytes = size_t(size_.width()) * sizeof(std::uint32_t);
        for (const auto& [first, last] : wholeRows_) {
            for (int y = first; y < last; ++y)
                std::memcpy(out.row<std::uint32_t>(y), whole_.constScanLine(y), rowBytes);
        }
        return true;
    }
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
    return qint64(runs_.capacity() * sizeof(Run) + pixels_.capacity() * sizeof(std::uint32_t)) + whole_.sizeInBytes();
}
