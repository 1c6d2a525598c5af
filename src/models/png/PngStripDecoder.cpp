#include "models/png/PngStripDecoder.h"

#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"
#include "models/png/PngFilters.h"
#include "models/png/PngStripLayout.h"
#include "models/png/PremultipliedPixels.h"

#include <QtEndian>

#include <zlib.h>

#include <atomic>
#include <memory>
#include <cstring>
#include <vector>

namespace {

using PngStripLayout::Layout;

struct StripResult {
    uLong adler = 1;
    size_t length = 0;
};

class StripReader {
public:
    // Rows are reached through one pointer taken up front: QImage::scanLine() on several
    // threads at once would race on the image's detach bookkeeping.
    StripReader(const PngData& png, const Layout& layout, QImage& image)
        : png_(png), layout_(layout), pixels_(image.bits()), bytesPerLine_(size_t(image.bytesPerLine())),
          rowBytes_(size_t(layout.width) * size_t(layout.bpp))
    {
    }

    // Answers false when this strip is not exactly what our encoder writes.
    bool read(int index, StripResult& result) const
    {
        const int y0 = index * layout_.rowsPerStrip;
        const int rows = layout_.rowsOf(index);
        const size_t lineBytes = rowBytes_ + 1;
        const size_t expected = layout_.rawLength(index);
        // Left uninitialised: inflate writes every byte that is read afterwards.
        const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[expected + 1]);
        std::uint8_t* const raw = buffer.get();
        if (!PngStripLayout::inflateStrip(png_, layout_, index, raw))
            return false;
        result.length = expected;
        result.adler = adler32(1, raw, uInt(expected));

        for (int r = 0; r < rows; ++r) {
            std::uint8_t* line = raw + lineBytes * size_t(r);
            const std::uint8_t* prior = r > 0 ? line - lineBytes + 1 : nullptr;
            if (!prior && !PngStripLayout::firstRowFilterAllowed(index, line[0]))
                return false;
            if (!PngFilters::undo(line[0], line + 1, prior, int(rowBytes_), layout_.bpp))
                return false;
            toPremultiplied(line + 1, reinterpret_cast<std::uint32_t*>(pixels_ + bytesPerLine_ * size_t(y0 + r)));
        }
        return true;
    }

private:
    void toPremultiplied(const std::uint8_t* in, std::uint32_t* out) const
    {
        const int width = layout_.width;
        if (layout_.bpp == 3) {
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = 0xff000000u | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
            return;
        }
        for (int x = 0; x < width; ++x, in += 4) {
            const std::uint32_t a = in[3];
            if (a == 255) {
                out[x] = 0xff000000u | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
            } else if (a == 0) {
                out[x] = 0;
            } else {
                using PremultipliedPixels::premultiplyChannel;
                out[x] = (a << 24) | (premultiplyChannel(in[0], a) << 16) | (premultiplyChannel(in[1], a) << 8)
                    | premultiplyChannel(in[2], a);
            }
        }
    }

    const PngData& png_;
    const Layout& layout_;
    uchar* const pixels_;
    const size_t bytesPerLine_;
    const size_t rowBytes_;
};

}

namespace PngStripDecoder {

std::optional<QImage> decode(const PngData& png)
{
    const std::optional<Layout> layout = PngStripLayout::read(png);
    if (!layout)
        return std::nullopt;

    QImage image = LargeImageAllocation::premultipliedImage(layout->width, layout->height);
    if (image.isNull())
        return std::nullopt;
    const StripReader reader(png, *layout, image);
    std::vector<StripResult> results(layout->idats.size());
    std::atomic<bool> failed{false};
    const bool ran = ParallelStrips::run(int(results.size()), [&](int i) {
        if (!failed.load(std::memory_order_relaxed) && !reader.read(i, results[size_t(i)]))
            failed.store(true, std::memory_order_relaxed);
    });
    if (!ran || failed.load())
        return std::nullopt;

    uLong adler = 1;
    for (const StripResult& r : results)
        adler = adler32_combine(adler, r.adler, z_off_t(r.length));
    const PngStripLayout::Span& last = layout->idats.back();
    std::uint8_t trailer[4] = {};
    png.read(last.data() + qsizetype(last.length) - 4, trailer, 4);
    if (qFromBigEndian<quint32>(trailer) != adler)
        return std::nullopt;
    return image;
}

}
