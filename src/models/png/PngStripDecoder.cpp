/*
 * Decodes a PNG in the strip layout into premultiplied ARGB32, one strip per task on several
 * threads. PngStripLayout::read locates the strips, then each is inflated, summed, unfiltered and
 * premultiplied without looking at its neighbours. A full decode, as one image or in bands, then
 * joins the strips' sums in stream order and compares them with the zlib trailer, so pixels are
 * written before the stream is known to be intact. It can also leave a strip index from which an
 * edit reuses the compressed chunks. Decoding a range of rows touches only the strips it meets and
 * skips that stream-wide comparison.
 */
#include "models/png/PngStripDecoder.h"

#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"
#include "models/png/Adler32.h"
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

// What a strip adds to the stream's Adler-32: the sum and count of its inflated bytes, filter
// bytes included. The defaults, 1 and 0, are those of empty data.
struct StripResult {
    uLong adler = 1;
    size_t length = 0;
};

// Keeps references, so the PNG and the layout must outlive it. Reading changes no member and each
// call has its own buffer, so one reader serves all threads.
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
        // The stream's sum covers the filtered bytes, so it has to be taken before the loop below
        // undoes the filters in place.
        result.adler = Adler32::update(1, raw, expected);

        for (int r = 0; r < rows; ++r) {
            std::uint8_t* line = raw + lineBytes * size_t(r);
            // Points past the filter byte of the line above, which is already unfiltered. With 400
            // row bytes a line takes 401, so row 2 starts at 802 and its prior at 402.
            const std::uint8_t* prior = r > 0 ? line - lineBytes + 1 : nullptr;
            // A null prior is undone as a row of zeros, so a first row filtered against the
            // previous strip would give wrong pixels, and the checksum, taken over filtered bytes,
            // would not notice.
            if (!prior && !PngStripLayout::firstRowFilterAllowed(index, line[0]))
                return false;
            if (!PngFilters::undo(line[0], line + 1, prior, int(rowBytes_), layout_.bpp))
                return false;
            // The result goes to a separate buffer because the next row's filter needs this line
            // as it is, not premultiplied.
            toPremultiplied(line + 1, reinterpret_cast<std::uint32_t*>(pixels + bytesPerLine * size_t(r)));
        }
        return true;
    }

private:
    void toPremultiplied(const std::uint8_t* in, std::uint32_t* out) const
    {
        const int width = layout_.width;
        // RGB has no alpha, so each pixel becomes an opaque word: bytes 10, 20, 30 give
        // 0xff0a141e.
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
// stream's Adler-32 across them. Each strip's result is left in `results`.
bool readStrips(const PngData& png, const Layout& layout,
                const std::function<bool(const StripReader&, int, StripResult&)>& read,
                std::vector<StripResult>& results)
{
    const StripReader reader(png, layout);
    // Sized before the threads start, so that each only writes its own element and nothing is
    // reallocated under them.
    results.assign(layout.idats.size(), StripResult{});
    std::atomic<bool> failed{false};
    const bool ran = ParallelStrips::run(int(results.size()), [&](int i) {
        // After one failure the strips not yet begun are skipped. Relaxed order is enough, as the
        // flag guards no other data.
        if (!failed.load(std::memory_order_relaxed) && !read(reader, i, results[size_t(i)]))
            failed.store(true, std::memory_order_relaxed);
    });
    if (!ran || failed.load())
        return false;

    // Combining depends on order and on each length, so it runs over the strips in stream order
    // once all are done, whichever finished first.
    uLong adler = 1;
    for (const StripResult& r : results)
        adler = adler32_combine(adler, r.adler, z_off_t(r.length));
    const PngStripLayout::Span& last = layout.idats.back();
    std::uint8_t trailer[4] = {};
    png.read(last.data() + qsizetype(last.length) - 4, trailer, 4);
    return qFromBigEndian<quint32>(trailer) == adler;
}

bool stripIsOpaque(const uchar* rows, size_t bytesPerLine, int height, int width)
{
    for (int r = 0; r < height; ++r) {
        if (!PremultipliedPixels::isOpaque(reinterpret_cast<const std::uint32_t*>(rows + bytesPerLine * size_t(r)), width))
            return false;
    }
    return true;
}

// The strips of a decoded image as an edit of it reuses them.
std::shared_ptr<const PngEncoder::StripIndex> stripIndex(const PngData& png, const Layout& layout,
                                                         const std::vector<StripResult>& results,
                                                         const std::vector<char>& opaque)
{
    auto index = std::make_shared<PngEncoder::StripIndex>();
    index->width = layout.width;
    index->height = layout.height;
    index->bpp = layout.bpp;
    index->rowsPerStrip = layout.rowsPerStrip;
    index->strips.resize(layout.idats.size());
    for (size_t i = 0; i < layout.idats.size(); ++i) {
        const PngStripLayout::Span& span = layout.idats[i];
        PngEncoder::StripIndex::Strip& strip = index->strips[i];
        strip.adler = std::uint32_t(results[i].adler);
        strip.rawLength = results[i].length;
        // For RGB the opaque vector is empty; testing bpp first keeps it from being indexed.
        strip.opaque = layout.bpp == 3 || opaque[i];
        if (i + 1 < layout.idats.size()) {
            strip.chunk = png.bytesAt(span.start(), span.end() - span.start());
            continue;
        }
        // The last strip's chunk stops before the stream's trailer, which an edit writes anew
        // with the chunk's CRC.
        const qsizetype body = span.data() + qsizetype(span.length) - 4;
        strip.chunk = png.bytesAt(span.start(), body - span.start());
        uLong crc = crc32(0, nullptr, 0);
        // A chunk's CRC covers its type and data but not its length field, so the sum starts at
        // the type. The bytes may come in several runs, hence the carried value.
        png.forEachRun(span.type, body - span.type, [&crc](const char* data, qsizetype n) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
        });
        strip.bodyCrc = std::uint32_t(crc);
    }
    return index;
}

}

namespace PngStripDecoder {

std::optional<QImage> decode(const PngData& png, std::shared_ptr<const PngEncoder::StripIndex>* index)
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
    std::vector<StripResult> results;
    // One char per strip, not vector<bool>, whose packed bits would make threads write to the same
    // byte.
    std::vector<char> opaque(index && layout->bpp == 4 ? layout->idats.size() : 0, 0);
    const bool read = readStrips(
        png, *layout,
        [&](const StripReader& reader, int i, StripResult& result) {
            // Strips cover separate rows, so the threads need no lock: with 64 rows per strip,
            // strip 3 starts at row 192.
            uchar* rows = pixels + bytesPerLine * size_t(i) * size_t(layout->rowsPerStrip);
            if (!reader.read(i, result, rows, bytesPerLine))
                return false;
            if (!opaque.empty())
                opaque[size_t(i)] = stripIsOpaque(rows, bytesPerLine, layout->rowsOf(i), layout->width);
            return true;
        },
        results);
    if (!read)
        return std::nullopt;
    // Written only after every check has passed; on failure the caller's pointer keeps its value.
    if (index)
        *index = stripIndex(png, *layout, results, opaque);
    return image;
}

// begin runs once, before any strip, and may refuse the size. band is then called from several
// threads at once, in no fixed order, and before the checksum is compared, so when the answer is
// false the caller must discard the bands it has received.
bool decodeBands(const PngData& png, const std::function<bool(QSize size)>& begin,
                 const std::function<void(int firstRow, const QImage& rows)>& band,
                 std::shared_ptr<const PngEncoder::StripIndex>* index)
{
    const std::optional<Layout> layout = PngStripLayout::read(png);
    if (!layout || !begin(QSize(layout->width, layout->height)))
        return false;
    std::vector<StripResult> results;
    std::vector<char> opaque(index && layout->bpp == 4 ? layout->idats.size() : 0, 0);
    const bool read = readStrips(
        png, *layout,
        [&](const StripReader& reader, int i, StripResult& result) {
            QImage rows(layout->width, layout->rowsOf(i), QImage::Format_ARGB32_Premultiplied);
            if (rows.isNull() || !reader.read(i, result, rows.bits(), size_t(rows.bytesPerLine())))
                return false;
            if (!opaque.empty())
                opaque[size_t(i)] = stripIsOpaque(rows.constBits(), size_t(rows.bytesPerLine()), rows.height(), rows.width());
            band(i * layout->rowsPerStrip, rows);
            return true;
        },
        results);
    if (read && index)
        *index = stripIndex(png, *layout, results, opaque);
    return read;
}

// Decodes rows first up to but not including last, with row first at the start of out. On failure
// out may be partly written.
bool decodeRows(const PngData& png, const Layout& layout, int first, int last, uchar* out, size_t bytesPerLine)
{
    // An empty range succeeds with nothing to do. The test on rowsPerStrip also protects the
    // divisions below.
    if (first < 0 || last > layout.height || first >= last || layout.rowsPerStrip <= 0)
        return first == last;
    const StripReader reader(png, layout);
    const int firstStrip = first / layout.rowsPerStrip;
    // last is exclusive, hence the - 1. Rows 100 to 200 at 64 per strip need strips 1 to 3: strip
    // 2 lies wholly inside and goes straight to row 28 of out, while 1 and 3 are cut.
    const int lastStrip = (last - 1) / layout.rowsPerStrip;
    std::atomic<bool> failed{false};
    const bool ran = ParallelStrips::run(lastStrip - firstStrip + 1, [&](int n) {
        const int strip = firstStrip + n;
        const int stripFirst = strip * layout.rowsPerStrip;
        const int stripLast = stripFirst + layout.rowsOf(strip);
        StripResult result;
        if (stripFirst >= first && stripLast <= last) {
            if (!reader.read(strip, result, out + bytesPerLine * size_t(stripFirst - first), bytesPerLine))
                failed.store(true, std::memory_order_relaxed);
            return;
        }
        // A strip cut by the range is decoded aside and its rows in the range copied.
        QImage rows(layout.width, layout.rowsOf(strip), QImage::Format_ARGB32_Premultiplied);
        if (rows.isNull() || !reader.read(strip, result, rows.bits(), size_t(rows.bytesPerLine()))) {
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        // y counts image rows. In that example strip 1 gives rows 100 to 127, its own rows 36 to
        // 63, to rows 0 to 27 of out.
        for (int y = std::max(first, stripFirst); y < std::min(last, stripLast); ++y)
            std::memcpy(out + bytesPerLine * size_t(y - first), rows.constScanLine(y - stripFirst),
                        size_t(layout.width) * 4);
    });
    return ran && !failed.load();
}

}
