#include "models/png/PngEncoder.h"

#include "models/png/Adler32.h"
#include "models/png/DeflateRuns.h"
#include "models/png/PngChunks.h"
#include "support/MemoryShortage.h"
#include "support/ParallelStrips.h"
#include "models/png/PngStripLayout.h"
#include "models/png/PremultipliedPixels.h"
#include "models/png/ZlibStrips.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A byte buffer that is not zero-filled: every byte is written before it is read, and
// clearing tens of megabytes per save would cost as much as filtering them. Each thread keeps
// a buffer of up to keptSize for each use, for the next strip: given back to the system and
// taken again, a strip's half megabyte would be faulted in page by page for every strip, which
// on a virtual machine costs more than compressing it.
class ScratchBytes {
public:
    // Each thread keeps one buffer per use: the rows of a strip, and its compressed bytes.
    enum class Use { Rows, Output };

    explicit ScratchBytes(size_t size, Use use = Use::Rows) : size_(size), use_(use)
    {
        if (MemoryShortage::isSimulated())
            throw std::bad_alloc();
        Kept& kept = threadKept(use);
        if (size <= keptSize && !kept.inUse) {
            if (kept.capacity < size) {
                kept.data.reset();
                kept.data.reset(new std::uint8_t[size]);
                kept.capacity = size;
            }
            kept.inUse = true;
            data_ = kept.data.get();
            borrowed_ = true;
        } else {
            owned_.reset(new std::uint8_t[size]);
            data_ = owned_.get();
        }
    }
    ~ScratchBytes()
    {
        if (borrowed_)
            threadKept(use_).inUse = false;
    }
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    static constexpr size_t keptSize = size_t(4) << 20;
    struct Kept {
        std::unique_ptr<std::uint8_t[]> data;
        size_t capacity = 0;
        bool inUse = false;
    };
    static Kept& threadKept(Use use)
    {
        thread_local Kept kept[2];
        return kept[use == Use::Rows ? 0 : 1];
    }

    std::unique_ptr<std::uint8_t[]> owned_;
    std::uint8_t* data_ = nullptr;
    size_t size_ = 0;
    Use use_ = Use::Rows;
    bool borrowed_ = false;
};

using PngChunks::putBigEndian;

// One strip's share of the IDAT stream.
using Strip = PngEncoder::WrittenStrip;

// A freshly compressed strip (idatLength bytes of chunk length, "IDAT" and data in idat, with
// room for four more) as the piece the PNG keeps: a copy of exactly its size. Compressing into
// a buffer of the compressor's bound and cutting it down where it lies would hand the cut-off
// tail back to the allocator on every strip, which then gives it back to the system and faults
// it in again for the next, each time stopping every thread of the program. The last strip's
// length field counts the trailer that the tail piece brings, and its CRC is left out (the
// tail's covers the trailer too).
void keepFreshStrip(Strip& s, std::uint8_t* idat, bool last)
{
    const size_t dataLength = s.idatLength - 8 + (last ? 4 : 0);
    putBigEndian(idat, std::uint32_t(dataLength));
    if (!last)
        putBigEndian(idat + s.idatLength, std::uint32_t(s.crc));
    s.chunk = QByteArray(reinterpret_cast<const char*>(idat), qsizetype(s.idatLength + (last ? 0 : 4)));
}

class StripWriter {
public:
    StripWriter(const QImage& image, const PngEncoder::Options& options, bool opaque)
        : image_(image), options_(options), bpp_(opaque ? 3 : 4), rowBytes_(image.width() * bpp_)
    {
        rowsPerStrip_ = PngEncoder::rowsPerStrip(image.size(), opaque, options);
        stripCount_ = (image.height() + rowsPerStrip_ - 1) / rowsPerStrip_;
    }

    int bpp() const { return bpp_; }
    int rowsPerStrip() const { return rowsPerStrip_; }
    int stripCount() const { return stripCount_; }

    void write(int index, Strip& strip) const
    {
        const int first = index * rowsPerStrip_;
        const int last = std::min(image_.height(), first + rowsPerStrip_);
        const size_t lineBytes = size_t(rowBytes_) + 1;
        ScratchBytes raw(lineBytes * size_t(last - first));
        Bytes previous(static_cast<size_t>(rowBytes_)), current(previous.size());
        bool exact = true;
        bool opaque = true;
        for (int y = first; y < last; ++y) {
            exact &= convertRow(y, current.data());
            // An RGB image is opaque by choice; an RGBA strip notes whether it could be, so a
            // later encoding that reuses it knows without looking at its pixels again.
            if (bpp_ == 4 && opaque)
                opaque = PremultipliedPixels::isOpaque(reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y)),
                                                       image_.width());
            // A strip's first row never looks at the row above, so strips decode independently.
            const std::uint8_t* prior = y > first ? previous.data() : nullptr;
            const PngFilters::Filter filter = pickFilter(current.data(), prior);
            std::uint8_t* line = raw.data() + lineBytes * size_t(y - first);
            line[0] = std::uint8_t(filter);
            PngFilters::apply(filter, current.data(), prior, rowBytes_, bpp_, line + 1);
            std::swap(previous, current);
        }
        strip.exact = exact;
        strip.opaque = opaque;
        strip.rawLength = raw.size();
        strip.adler = Adler32::update(1, raw.data(), raw.size());
        strip.ok = compress(raw, index == 0, last == image_.height(), strip);
    }

private:
    bool convertRow(int y, std::uint8_t* out) const
    {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y));
        return bpp_ == 3 ? PremultipliedPixels::unpremultiplyToRgb(pixels, image_.width(), out)
                         : PremultipliedPixels::unpremultiplyToRgba(pixels, image_.width(), out);
    }

    PngFilters::Filter pickFilter(const std::uint8_t* row, const std::uint8_t* prior) const
    {
        using PngFilters::Filter;
        switch (options_.filter) {
        case PngEncoder::FilterChoice::PerRow:
            return PngFilters::choose(row, prior, rowBytes_, bpp_);
        case PngEncoder::FilterChoice::None:
            return Filter::None;
        case PngEncoder::FilterChoice::Sub:
            return Filter::Sub;
        case PngEncoder::FilterChoice::Up:
            return prior ? Filter::Up : Filter::Sub;
        case PngEncoder::FilterChoice::Average:
            return prior ? Filter::Average : Filter::Sub;
        case PngEncoder::FilterChoice::Paeth:
            return prior ? Filter::Paeth : Filter::Sub;
        }
        return Filter::None;
    }

    // Raw deflate of one strip: the first carries the zlib header, the last closes the
    // stream; the others end with a sync flush so the next strip starts on a byte boundary.
    bool compress(const ScratchBytes& raw, bool first, bool last, Strip& strip) const
    {
        const size_t header = 8 + (first ? 2 : 0);
        // Our own run-length deflate, several times faster than zlib's.
        const bool runs = options_.strategy == Z_RLE;
        const size_t bound = runs ? DeflateRuns::bound(raw.size()) : ZlibStrips::bound(raw.size());
        // Room for the CRC, or the Adler-32 trailer the last strip gets once all are done.
        ScratchBytes out(header + bound + 16 + 4, ScratchBytes::Use::Output);
        std::uint8_t* idat = out.data();
        std::memcpy(idat + 4, "IDAT", 4);
        if (first) {
            idat[8] = 0x78; // deflate, 32 KiB window
            idat[9] = 0x01; // fastest compression, no dictionary; 0x7801 % 31 == 0
        }
        if (runs) {
            strip.idatLength = header + DeflateRuns::write(raw.data(), raw.size(), last, idat + header);
        } else {
            const std::optional<size_t> written =
                ZlibStrips::deflate(raw.data(), raw.size(), last, {options_.compressionLevel, options_.strategy, 8},
                                    idat + header, out.size() - 4 - header);
            if (!written)
                return false;
            strip.idatLength = header + *written;
        }
        strip.crc = crc32(0, idat + 4, uInt(strip.idatLength - 4));
        keepFreshStrip(strip, idat, last);
        return true;
    }

    const QImage& image_;
    const PngEncoder::Options& options_;
    const int bpp_;
    const int rowBytes_;
    int rowsPerStrip_ = 1;
    int stripCount_ = 0;
};

bool rowsAreOpaque(const QImage& image, int first, int last)
{
    for (int y = first; y < last; ++y) {
        if (!PremultipliedPixels::isOpaque(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), image.width()))
            return false;
    }
    return true;
}

bool imageIsOpaque(const QImage& image)
{
    const int bandRows = std::max(1, (1 << 20) / std::max(1, int(image.bytesPerLine())));
    const int bands = (image.height() + bandRows - 1) / bandRows;
    std::atomic<bool> translucent{false};
    ParallelStrips::run(bands, [&](int band) {
        const int end = std::min(image.height(), (band + 1) * bandRows);
        for (int y = band * bandRows; y < end && !translucent.load(std::memory_order_relaxed); ++y) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            if (!PremultipliedPixels::isOpaque(pixels, image.width()))
                translucent.store(true, std::memory_order_relaxed);
        }
    });
    return !translucent.load();
}

bool sameRows(const QImage& a, const PngEncoder::Basis& b, int first, int last)
{
    const size_t rowBytes = size_t(a.width()) * 4;
    for (int y = first; y < last; ++y) {
        const uchar* earlier = b.row(y);
        if (!earlier || std::memcmp(a.constScanLine(y), earlier, rowBytes) != 0)
            return false;
    }
    return true;
}

// Whether rows [first, last) meet any of the runs (in order).
bool meets(const std::vector<std::pair<int, int>>& runs, int first, int last)
{
    const auto after = std::upper_bound(runs.begin(), runs.end(), first,
                                        [](int row, const std::pair<int, int>& run) { return row < run.second; });
    return after != runs.end() && after->first < last;
}

bool fits(const QImage& image, const PngEncoder::Basis& basis, const PngEncoder::Options& options)
{
    const PngEncoder::StripIndex& index = basis.index;
    return index.width == image.width() && index.height == image.height() && index.options == options
        && basis.size == image.size() && basis.row && index.rowsPerStrip > 0 && !index.strips.empty()
        && qsizetype(index.strips.size()) == (image.height() + index.rowsPerStrip - 1) / index.rowsPerStrip;
}

// Marks, on several threads, each strip of the basis's layout whose rows may differ from the
// basis's and do, and calls `differs(i, first, last)` for it, on the thread that found it. The
// strips marked, 1 each; nothing when the threads could not run.
template <typename Differs>
std::optional<std::vector<char>> changedStrips(const QImage& image, const PngEncoder::Basis& basis, Differs differs)
{
    const PngEncoder::StripIndex& index = basis.index;
    std::vector<char> changed(index.strips.size(), 0);
    if (!ParallelStrips::run(int(index.strips.size()), [&](int i) {
            const int first = i * index.rowsPerStrip;
            const int last = std::min(image.height(), first + index.rowsPerStrip);
            if ((basis.rowsMayDiffer && !meets(*basis.rowsMayDiffer, first, last))
                || (!basis.rowsKnownToDiffer && sameRows(image, basis, first, last)))
                return;
            changed[size_t(i)] = 1;
            differs(i, first, last);
        }))
        return std::nullopt;
    return changed;
}

// One strip of the output: freshly compressed, or the pieces of an earlier encoding.
struct Piece {
    Strip* fresh = nullptr;
    const PngEncoder::StripIndex::Strip* reused = nullptr;
};

// Signature, header and layout chunk.
QByteArray headerPiece(const QImage& image, const StripWriter& writer)
{
    QByteArray out;
    out.reserve(8 + 25 + 12 + PngStripLayout::chunkLength);
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t ihdr[13];
    putBigEndian(ihdr, std::uint32_t(image.width()));
    putBigEndian(ihdr + 4, std::uint32_t(image.height()));
    ihdr[8] = 8;                             // bit depth
    ihdr[9] = writer.bpp() == 3 ? 2 : 6;     // truecolour, or truecolour with alpha
    ihdr[10] = ihdr[11] = ihdr[12] = 0;      // deflate, adaptive filtering, no interlace
    PngChunks::append(out, "IHDR", ihdr, 13);
    std::uint8_t layout[PngStripLayout::chunkLength];
    layout[0] = PngStripLayout::version;
    putBigEndian(layout + 1, std::uint32_t(writer.rowsPerStrip()));
    PngChunks::append(out, PngStripLayout::chunkType, layout, PngStripLayout::chunkLength);
    return out;
}

// The pieces in order: header, the strips' IDAT chunks, and a tail with the Adler-32 trailer
// that closes the zlib stream in the last strip, that chunk's CRC and the end chunk.
PngEncoder::Encoded assemble(const StripWriter& writer, const QImage& image, const PngEncoder::Options& options,
                             std::vector<Piece>& strips)
{
    using Index = PngEncoder::StripIndex;
    PngEncoder::Encoded result;
    auto index = std::make_shared<Index>();
    index->width = image.width();
    index->height = image.height();
    index->bpp = writer.bpp();
    index->rowsPerStrip = writer.rowsPerStrip();
    index->options = options;
    index->strips.resize(strips.size());

    std::vector<QByteArray> pieces;
    pieces.reserve(strips.size() + 2);
    pieces.push_back(headerPiece(image, writer));
    uLong adler = 1;
    for (size_t i = 0; i < strips.size(); ++i) {
        Index::Strip& entry = index->strips[i];
        if (Strip* s = strips[i].fresh) {
            entry.adler = std::uint32_t(s->adler);
            entry.rawLength = s->rawLength;
            entry.opaque = s->opaque || writer.bpp() == 3;
            entry.exact = s->exact;
            if (i + 1 == strips.size())
                entry.bodyCrc = std::uint32_t(s->crc);
            entry.chunk = std::move(s->chunk);
            result.stripsEncoded.push_back(int(i));
        } else {
            entry = *strips[i].reused;
        }
        adler = adler32_combine(adler, entry.adler, z_off_t(entry.rawLength));
        result.exact &= entry.exact;
        pieces.push_back(entry.chunk);
    }
    result.stripCount = int(strips.size());

    std::uint8_t trailer[4];
    putBigEndian(trailer, std::uint32_t(adler));
    QByteArray tail;
    tail.reserve(8 + 12);
    tail.append(reinterpret_cast<const char*>(trailer), 4);
    std::uint8_t crc[4];
    putBigEndian(crc, std::uint32_t(crc32(index->strips.back().bodyCrc, trailer, 4)));
    tail.append(reinterpret_cast<const char*>(crc), 4);
    PngChunks::append(tail, "IEND", nullptr, 0);
    pieces.push_back(std::move(tail));

    result.png = PngData(std::move(pieces));
    result.index = std::move(index);
    return result;
}

}

namespace PngEncoder {

std::optional<Encoded> encode(const QImage& image, const Options& options)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;

    const StripWriter writer(image, options, imageIsOpaque(image));
    std::vector<Strip> strips(size_t(writer.stripCount()));
    if (!ParallelStrips::run(writer.stripCount(), [&](int i) { writer.write(i, strips[size_t(i)]); }))
        return std::nullopt;
    std::vector<Piece> pieces(strips.size());
    for (size_t i = 0; i < strips.size(); ++i) {
        if (!strips[i].ok)
            return std::nullopt;
        pieces[i].fresh = &strips[i];
    }
    return assemble(writer, image, options, pieces);
}

Basis::Basis(const StripIndex& index, const QImage& image)
    : index(index)
    , size(image.format() == QImage::Format_ARGB32_Premultiplied ? image.size() : QSize())
    , row([&image](int y) { return image.constScanLine(y); })
{
}

Basis::Basis(const StripIndex& index, QSize size, std::function<const uchar*(int y)> row)
    : index(index), size(size), row(std::move(row))
{
}

std::optional<Encoded> encode(const QImage& image, const Basis& basis, const Options& options)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const auto whole = [&]() -> std::optional<Encoded> {
        if (basis.beforeWholeImage && !basis.beforeWholeImage())
            return std::nullopt;
        return encode(image, options);
    };
    const StripIndex& index = basis.index;
    if (!fits(image, basis, options))
        return whole();

    // One pass over the strips: each compares its rows with the basis and compresses them again
    // when they differ, in the basis's pixel layout. A layout that no longer fits (a translucent
    // pixel in an RGB image, or the last translucent strip of an RGBA one made opaque) rewrites
    // every row, which is rare enough to pay for the strips compressed in vain.
    const int count = int(index.strips.size());
    const StripWriter writer(image, options, index.bpp == 3);
    if (writer.bpp() != index.bpp || writer.rowsPerStrip() != index.rowsPerStrip || writer.stripCount() != count)
        return whole();
    std::vector<Strip> strips(static_cast<size_t>(count));
    std::atomic<bool> translucent{false};
    const std::optional<std::vector<char>> marked = changedStrips(image, basis, [&](int i, int first, int last) {
        if (writer.bpp() == 3 && !rowsAreOpaque(image, first, last)) {
            translucent.store(true, std::memory_order_relaxed);
            return;
        }
        if (!translucent.load(std::memory_order_relaxed))
            writer.write(i, strips[size_t(i)]);
    });
    if (!marked)
        return std::nullopt;
    const std::vector<char>& changed = *marked;
    if (translucent.load())
        return whole();
    bool opaque = writer.bpp() == 3;
    if (!opaque) {
        opaque = true;
        for (int i = 0; i < count && opaque; ++i)
            opaque = changed[size_t(i)] ? strips[size_t(i)].opaque : index.strips[size_t(i)].opaque;
        if (opaque)
            return whole();
    }

    std::vector<Piece> pieces(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!changed[size_t(i)]) {
            pieces[size_t(i)].reused = &index.strips[size_t(i)];
            continue;
        }
        if (!strips[size_t(i)].ok)
            return std::nullopt;
        pieces[size_t(i)].fresh = &strips[size_t(i)];
    }
    return assemble(writer, image, options, pieces);
}

int rowsPerStrip(QSize size, bool opaque, const Options& options)
{
    const int rowBytes = size.width() * (opaque ? 3 : 4);
    return std::clamp(options.stripBytes / std::max(1, rowBytes + 1), 1, std::max(1, size.height()));
}

StripIndex layout(QSize size, bool opaque, const Options& options)
{
    StripIndex index;
    index.width = size.width();
    index.height = size.height();
    index.bpp = opaque ? 3 : 4;
    index.rowsPerStrip = rowsPerStrip(size, opaque, options);
    index.options = options;
    index.strips.resize(size_t((size.height() + index.rowsPerStrip - 1) / index.rowsPerStrip));
    return index;
}

std::optional<Changes> changes(const QImage& image, const Basis& basis, const Options& options)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied || !fits(image, basis, options))
        return std::nullopt;
    const StripIndex& index = basis.index;
    const int count = int(index.strips.size());
    std::atomic<bool> exact{true};
    const std::optional<std::vector<char>> marked = changedStrips(image, basis, [&](int, int first, int last) {
        if (basis.rowsKnownToDiffer)
            return;
        for (int y = first; y < last; ++y) {
            if (!PremultipliedPixels::isValid(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
                                              image.width())) {
                exact.store(false, std::memory_order_relaxed);
                return;
            }
        }
    });
    if (!marked)
        return std::nullopt;
    const std::vector<char>& changed = *marked;
    Changes result;
    result.exact = exact.load();
    for (int i = 0; i < count; ++i) {
        if (!changed[size_t(i)])
            continue;
        const int first = i * index.rowsPerStrip;
        const int last = std::min(image.height(), first + index.rowsPerStrip);
        if (!result.rows.empty() && result.rows.back().second == first)
            result.rows.back().second = last;
        else
            result.rows.emplace_back(first, last);
    }
    return result;
}

}

namespace PngEncoder {

struct StripWork::Plan {
    Plan(const QImage& image, const Options& options, bool opaque)
        : image(image), options(options), writer(this->image, this->options, opaque)
    {
    }

    const QImage image;
    const Options options;
    // Reads the two above: a plan is made in place and never moves (it is shared).
    const StripWriter writer;
    // The earlier encoding whose strips the others are; null when every strip is written.
    std::shared_ptr<const StripIndex> basis;
    // The strips to write, in order.
    std::vector<int> strips;
};

StripWork::StripWork(std::shared_ptr<const Plan> plan) : plan_(std::move(plan)) {}

StripWork StripWork::whole(const QImage& image, bool opaque, const Options& options)
{
    auto plan = std::make_shared<Plan>(image, options, opaque);
    plan->strips.resize(size_t(plan->writer.stripCount()));
    for (int i = 0; i < plan->writer.stripCount(); ++i)
        plan->strips[size_t(i)] = i;
    return StripWork(std::move(plan));
}

std::optional<StripWork> StripWork::over(const QImage& image, std::shared_ptr<const StripIndex> basis,
                                         const std::vector<std::pair<int, int>>& rows, const Options& options)
{
    if (!basis || image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const StripIndex& index = *basis;
    if (index.width != image.width() || index.height != image.height() || !(index.options == options)
        || index.rowsPerStrip <= 0 || index.strips.empty())
        return std::nullopt;
    auto plan = std::make_shared<Plan>(image, options, index.bpp == 3);
    const StripWriter& writer = plan->writer;
    if (writer.bpp() != index.bpp || writer.rowsPerStrip() != index.rowsPerStrip
        || writer.stripCount() != int(index.strips.size()))
        return std::nullopt;
    for (int i = 0; i < writer.stripCount(); ++i) {
        const int first = i * index.rowsPerStrip;
        if (meets(rows, first, std::min(image.height(), first + index.rowsPerStrip)))
            plan->strips.push_back(i);
    }
    plan->basis = std::move(basis);
    return StripWork(std::move(plan));
}

int StripWork::count() const { return int(plan_->strips.size()); }

std::pair<int, int> StripWork::rowsOf(int k) const
{
    const int rowsPerStrip = plan_->writer.rowsPerStrip();
    const int first = plan_->strips[size_t(k)] * rowsPerStrip;
    return {first, std::min(plan_->image.height(), first + rowsPerStrip)};
}

StripWork::Outcome StripWork::write(int k, WrittenStrip& strip) const
{
    const auto [first, last] = rowsOf(k);
    if (plan_->writer.bpp() == 3 && !rowsAreOpaque(plan_->image, first, last))
        return Outcome::needsAlpha;
    plan_->writer.write(plan_->strips[size_t(k)], strip);
    return strip.ok ? Outcome::written : Outcome::failed;
}

std::optional<Encoded> StripWork::assemble(std::vector<WrittenStrip>& strips) const
{
    const Plan& plan = *plan_;
    const int count = plan.writer.stripCount();
    std::vector<Piece> pieces(static_cast<size_t>(count));
    for (size_t k = 0; k < plan.strips.size(); ++k) {
        if (k >= strips.size() || !strips[k].ok)
            return std::nullopt;
        pieces[size_t(plan.strips[k])].fresh = &strips[k];
    }
    for (int i = 0; i < count; ++i) {
        if (pieces[size_t(i)].fresh)
            continue;
        if (!plan.basis)
            return std::nullopt;
        pieces[size_t(i)].reused = &plan.basis->strips[size_t(i)];
    }
    // An RGBA image whose every strip is opaque now is written as RGB, as encode would.
    if (plan.writer.bpp() == 4) {
        const bool opaque = std::all_of(pieces.begin(), pieces.end(), [](const Piece& piece) {
            return piece.fresh ? piece.fresh->opaque : piece.reused->opaque;
        });
        if (opaque)
            return std::nullopt;
    }
    return ::assemble(plan.writer, plan.image, plan.options, pieces);
}

}
