#include "models/png/PngStripDecoder.h"

#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"
#include "models/png/PngFilters.h"
#include "models/png/PngStripLayout.h"
#include "models/png/PremultipliedPixels.h"

#include <QtEndian>

#include <zlib.h>

#include <atomic>
#include <functional>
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
    explicit StripReader(const PngData& png, const Layout& layout)
        : png_(png), layout_(layout), rowBytes_(size_t(layout.width) * size_t(layout.bpp))
    {
    }

    // Reads strip `index` into `pixels`, its first row's premultiplied words, rows bytesPerLine
    // apart. Answers false when this strip is not exactly what our encoder writes.
    bool read(int index, StripResult& result, uchar* pixels, size_t bytesPerLine) const
    {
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
            toPremultiplied(line + 1, reinterpret_cast<std::uint32_t*>(pixels + bytesPerLine * size_t(r)));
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
    const size_t rowBytes_;
};

// Reads every strip on several threads, handing each to `read` with its reader, and checks the
// stream's Adler-32 across them.
bool readStrips(const PngData& png, const Layout& layout,
                const std::function<bool(const StripReader&, int, StripResult&)>& read)
{
    const StripReader reader(png, layout);
    std::vector<StripResult> results(layout.idats.size());
    std::atomic<bool> failed{false};
    const bool ran = ParallelStrips::run(int(results.size()), [&](int i) {
        if (!failed.load(std::memory_order_relaxed) && !read(reader, i, results[size_t(i)]))
            failed.store(true, std::memory_order_relaxed);
    });
    if (!ran || failed.load())
        return false;

    uLong adler = 1;
    for (const StripResult& r : results)
        adler = adler32_combine(adler, r.adler, z_off_t(r.length));
    const PngStripLayout::Span& last = layout.idats.back();
    std::uint8_t trailer[4] = {};
    png.read(last.data() + qsizetype(last.length) - 4, trailer, 4);
    return qFromBigEndian<quint32>(trailer) == adler;
}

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
    // Rows are reached through one pointer taken up front: QImage::scanLine() on several
    // threads at once would race on the image's detach bookkeeping.
    uchar* const pixels = image.bits();
    const size_t bytesPerLine = size_t(image.bytesPerLine());
    const bool read = readStrips(png, *layout, [&](const StripReader& reader, int i, StripResult& result) {
        return reader.read(i, result, pixels + bytesPerLine * size_t(i) * size_t(layout->rowsPerStrip), bytesPerLine);
    });
    if (!read)
        return std::nullopt;
    return image;
}

bool decodeBands(const PngData& png, const std::function<bool(QSize size)>& begin,
                 const std::function<void(int firstRow, const QImage& rows)>& band)
{
    const std::optional<Layout> layout = PngStripLayout::read(png);
    if (!layout || !begin(QSize(layout->width, layout->height)))
        return false;
    return readStrips(png, *layout, [&](const StripReader& reader, int i, StripResult& result) {
        QImage rows(layout->width, layout->rowsOf(i), QImage::Format_ARGB32_Premultiplied);
        if (rows.isNull() || !reader.read(i, result, rows.bits(), size_t(rows.bytesPerLine())))
            return false;
        band(i * layout->rowsPerStrip, rows);
        return true;
    });
}

}
