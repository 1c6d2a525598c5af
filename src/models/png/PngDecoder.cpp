#include "models/png/PngDecoder.h"

#include "models/CanvasLimits.h"
#include "support/LargeImageAllocation.h"
#include "support/MemoryShortage.h"
#include "models/png/PngStripDecoder.h"
#include "models/png/PremultipliedPixels.h"

#include <QtEndian>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <new>
#include <cstring>
#include <vector>

// libpng reports errors by longjmp. Everything that must survive one lives in a Decoding
// reached through a pointer, and the functions libpng may jump out of own no object with
// a destructor, so no destructor is ever skipped.

namespace {

const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};

QString damagedMessage() { return QStringLiteral("The PNG data is damaged or incomplete."); }

// Once every row is read, a well-formed stream has only its end left: a few bytes, perhaps in
// an IDAT chunk of their own. Compressed data beyond this can only inflate to surplus, up to
// about a thousand times its size, so it is refused before it is inflated.
constexpr size_t maxImageDataAfterRows = 64 * 1024;

constexpr png_uint_32 idatType = (png_uint_32('I') << 24) | (png_uint_32('D') << 16) | (png_uint_32('A') << 8) | 'T';

QString surplusMessage() { return QStringLiteral("The PNG holds more image data than its size calls for."); }

// The one refusal that says nothing about the bytes.
Failure outOfMemory()
{
    return Failure{QStringLiteral("There is not enough memory to open the image."), FailureKind::outOfMemory};
}

struct Decoding {
    const PngData* source = nullptr;
    size_t position = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    QImage image;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> wide; // 16-bit samples of an interlaced image
    std::optional<QString> refusal;
    // An allocation failed, libpng's own or ours: whatever error follows, memory ran out.
    bool outOfMemory = false;
    // Rows that carry image data (all passes of an interlaced image), counted as libpng hands
    // each one to the transforms, right after inflating it and before it looks for the stream's end.
    std::uint64_t rowsExpected = 0;
    std::uint64_t rowsRead = 0;
    bool rowsComplete = false;
    size_t imageDataAfterRows = 0;
};

void countRow(png_structp png, png_row_infop, png_bytep)
{
    auto* d = static_cast<Decoding*>(png_get_io_ptr(png));
    if (++d->rowsRead >= d->rowsExpected)
        d->rowsComplete = true;
}

// The rows libpng reads with data: every row, or for Adam7 the rows of each pass that has columns.
std::uint64_t rowsWithData(png_uint_32 width, png_uint_32 height, int interlace)
{
    if (interlace == PNG_INTERLACE_NONE)
        return height;
    std::uint64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass) {
        if (PNG_PASS_COLS(width, pass) > 0)
            rows += PNG_PASS_ROWS(height, pass);
    }
    return rows;
}

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto* d = static_cast<Decoding*>(png_get_io_ptr(png));
    if (length > size_t(d->source->size()) - d->position)
        png_error(png, "unexpected end of data");
    if (d->rowsComplete && (png_get_io_state(png) & PNG_IO_CHUNK_DATA) && png_get_io_chunk_type(png) == idatType) {
        d->imageDataAfterRows += length;
        if (d->imageDataAfterRows > maxImageDataAfterRows) {
            d->refusal = surplusMessage();
            png_error(png, "too much image data");
        }
    }
    d->source->read(qsizetype(d->position), out, qsizetype(length));
    d->position += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Every allocation libpng makes while it reads, its zlib stream's included, so that running out
// of memory is told from damage by what happened rather than by libpng's words.
png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    png_voidp memory = MemoryShortage::isSimulated() ? nullptr : std::malloc(size);
    if (!memory)
        static_cast<Decoding*>(png_get_mem_ptr(png))->outOfMemory = true;
    return memory;
}

void release(png_structp, png_voidp memory) { std::free(memory); }

// Straight 16-bit big-endian RGBA to premultiplied 8-bit: alpha round(a / 257), colour
// round(c · a / 65535 / 257), so 16-bit sources lose no more than one rounding.
void premultiplyWideRow(const std::uint8_t* wide, int width, std::uint32_t* out)
{
    constexpr std::uint64_t scale = std::uint64_t(65535) * 257;
    for (int x = 0; x < width; ++x, wide += 8) {
        const std::uint64_t r = qFromBigEndian<quint16>(wide);
        const std::uint64_t g = qFromBigEndian<quint16>(wide + 2);
        const std::uint64_t b = qFromBigEndian<quint16>(wide + 4);
        const std::uint64_t a = qFromBigEndian<quint16>(wide + 6);
        const auto narrow = [&](std::uint64_t c) { return std::uint32_t((c * a + scale / 2) / scale); };
        out[x] = (std::uint32_t((a + 128) / 257) << 24) | (narrow(r) << 16) | (narrow(g) << 8) | narrow(b);
    }
}

void setUpTransforms(Decoding& d, int colorType, int bitDepth)
{
    png_structp png = d.png;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, d.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (bitDepth == 16) {
        // Kept wide, big-endian RGBA; premultiplyWideRow narrows it.
        png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
    } else {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        png_set_bgr(png); // B, G, R, A in memory is one 0xAARRGGBB word
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
        png_set_swap_alpha(png);
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    }
}

// Everything libpng may jump out of. Answers false on any libpng error.
bool readGuarded(Decoding* d)
{
    if (setjmp(png_jmpbuf(d->png)))
        return false;
    png_structp png = d->png;
    png_infop info = d->info;

    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!CanvasLimits::accepts(width, height)) {
        d->refusal = CanvasLimits::refusal(width, height);
        return false;
    }
    setUpTransforms(*d, colorType, bitDepth);
    d->rowsExpected = rowsWithData(width, height, interlace);
    png_set_read_user_transform_fn(png, countRow);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const bool wide = bitDepth == 16;
    const size_t rowBytes = size_t(width) * (wide ? 8 : 4);
    if (png_get_rowbytes(png, info) != rowBytes)
        png_error(png, "unexpected row layout");

    d->image = LargeImageAllocation::premultipliedImage(int(width), int(height));
    if (d->image.isNull()) {
        d->outOfMemory = true;
        return false;
    }
    // Integrity of the image data is checked strictly: a wrong Adler-32 or surplus data
    // in the stream refuses the file, while oddities of ancillary chunks stay warnings.
    png_set_benign_errors(png, 0);
    const auto pixels = [d](png_uint_32 y) { return reinterpret_cast<std::uint32_t*>(d->image.scanLine(int(y))); };
    if (passes > 1) {
        // Adam7 fills every row over seven passes, so the whole image is read first.
        if (wide)
            d->wide.resize(rowBytes * height);
        d->rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            d->rows[y] = wide ? d->wide.data() + rowBytes * y : reinterpret_cast<png_bytep>(pixels(y));
        png_read_image(png, d->rows.data());
        for (png_uint_32 y = 0; y < height; ++y) {
            if (wide)
                premultiplyWideRow(d->rows[y], int(width), pixels(y));
            else
                PremultipliedPixels::premultiplyRow(pixels(y), int(width));
        }
    } else {
        // Row by row, each converted while it is still in the cache.
        if (wide)
            d->wide.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            if (wide) {
                png_read_row(png, d->wide.data(), nullptr);
                premultiplyWideRow(d->wide.data(), int(width), pixels(y));
            } else {
                png_read_row(png, reinterpret_cast<png_bytep>(pixels(y)), nullptr);
                PremultipliedPixels::premultiplyRow(pixels(y), int(width));
            }
        }
    }
    png_set_benign_errors(png, 1);
    png_read_end(png, nullptr);
    return true;
}

}

namespace PngDecoder {

Result<QImage> decode(const PngData& png, std::shared_ptr<const PngEncoder::StripIndex>* index)
{
    // Bytes still to be made (an edit compressed later) are made here, or the decode meets the
    // shortage that keeps them from being made.
    if (!png.tryMake())
        return outOfMemory();
    char start[8 + 8 + 13 + 4] = {};
    const qsizetype startLength = std::min<qsizetype>(png.size(), qsizetype(sizeof start));
    png.read(0, start, startLength);
    if (startLength < 8 || std::memcmp(start, signature, 8) != 0)
        return Failure{QStringLiteral("The data is not a PNG image.")};
    // Judged from the header alone, before libpng reads (or this allocates) anything more.
    if (const std::optional<QSize> size = headerSize(QByteArray::fromRawData(start, startLength)))
        if (std::optional<QString> refusal = CanvasLimits::refusal(size->width(), size->height()))
            return Failure{*refusal};
    if (std::optional<QImage> image = PngStripDecoder::decode(png, index))
        return *image;

    Decoding d;
    d.source = &png;
    d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &d, onError, onWarning, &d, allocate, release);
    if (!d.png)
        return d.outOfMemory ? outOfMemory() : Failure{damagedMessage()};
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        return d.outOfMemory ? outOfMemory() : Failure{damagedMessage()};
    }
    png_set_read_fn(d.png, &d, readBytes);
    // Sizes are judged against CanvasLimits right after the header, with a clear message.
    png_set_user_limits(d.png, 0x7fffffff, 0x7fffffff);
    // Compressed ancillary chunks (text, profiles) may not inflate past this.
    png_set_chunk_malloc_max(d.png, 16 * 1024 * 1024);

    bool ok = false;
    try {
        ok = readGuarded(&d);
    } catch (const std::bad_alloc&) {
        // Only our own buffers throw (never from inside libpng), so libpng's state is intact.
        d.outOfMemory = true;
    }
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    if (!ok && d.outOfMemory)
        return outOfMemory();
    if (!ok)
        return Failure{d.refusal.value_or(damagedMessage())};
    return d.image;
}

std::optional<QSize> headerSize(const QByteArray& bytes)
{
    // Signature, then the IHDR chunk: length 13, type, 13 bytes of data, CRC.
    if (bytes.size() < 8 + 8 + 13 + 4 || std::memcmp(bytes.constData(), signature, 8) != 0)
        return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData()) + 8;
    if (qFromBigEndian<quint32>(p) != 13 || std::memcmp(p + 4, "IHDR", 4) != 0)
        return std::nullopt;
    if (crc32(crc32(0, nullptr, 0), p + 4, 4 + 13) != qFromBigEndian<quint32>(p + 8 + 13))
        return std::nullopt;
    const quint32 width = qFromBigEndian<quint32>(p + 8);
    const quint32 height = qFromBigEndian<quint32>(p + 12);
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return std::nullopt;
    return QSize(int(width), int(height));
}

}
