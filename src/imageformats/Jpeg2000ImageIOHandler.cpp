/*
 * Reads and writes JPEG 2000, as JP2 files or bare codestreams, by connecting OpenJPEG's stream
 * callbacks to Qt devices. Reading runs openCodestream for the header and its checks, then
 * decodes, and convert turns the component samples into a QImage; headerSize stops after the first
 * step. Writing encodes into memory, decodes lossy results again through the same openCodestream
 * and ComponentReader to measure them, and encodes once more if they fall short. The input or
 * buffer behind a stream must outlive it, because the stream only holds its address.
 */
#include "imageformats/Jpeg2000ImageIOHandler.h"

#include "imageformats/ImageFormatLimits.h"
#include "imageformats/SeekableInput.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QThread>
#include <QVariant>

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr int defaultQuality = 92;
// The length is given because the literal contains zero bytes; without it the array would end at
// the first one.
const QByteArray jp2Signature("\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
const QByteArray codestreamStart("\xff\x4f\xff\x51", 4);

struct CodecDeleter {
    void operator()(opj_codec_t* p) const { opj_destroy_codec(p); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* p) const { opj_stream_destroy(p); }
};
struct ImageDeleter {
    void operator()(opj_image_t* p) const { opj_image_destroy(p); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Failures reach the callers through return values, so the text messages are dropped.
void ignoreMessage(const char*, void*) {}

void silence(opj_codec_t* codec)
{
    opj_set_info_handler(codec, ignoreMessage, nullptr);
    opj_set_warning_handler(codec, ignoreMessage, nullptr);
    opj_set_error_handler(codec, ignoreMessage, nullptr);
}

// Between 1 and 8 threads: a machine reporting 16 gets 8, and one where Qt cannot tell still gets
// 1.
int threadCount() { return std::clamp(QThread::idealThreadCount(), 1, 8); }

// --- input stream over a SeekableInput ---

OPJ_SIZE_T inputRead(void* buffer, OPJ_SIZE_T size, void* userdata)
{
    const std::int64_t n = static_cast<SeekableInput*>(userdata)->readSome(buffer, std::int64_t(size));
    // OpenJPEG's size type is unsigned, so failure is passed as its largest value, which the
    // library compares with (OPJ_SIZE_T)-1.
    return n < 0 ? OPJ_SIZE_T(-1) : OPJ_SIZE_T(n);
}

// Skips at most to the end of the input and returns the distance really moved: at position 90 of
// 100 bytes, a skip of 20 moves to 100 and returns 10. The old position has to be taken before the
// seek for that difference to be right.
OPJ_OFF_T inputSkip(OPJ_OFF_T count, void* userdata)
{
    auto* input = static_cast<SeekableInput*>(userdata);
    const std::int64_t target = std::min(input->pos() + count, input->size());
    const std::int64_t from = input->pos();
    if (target < 0 || !input->seek(target))
        return -1;
    return target - from;
}

OPJ_BOOL inputSeek(OPJ_OFF_T position, void* userdata)
{
    return static_cast<SeekableInput*>(userdata)->seek(position) ? OPJ_TRUE : OPJ_FALSE;
}

// Wraps the input without owning it: the null passed beside it is the function that would free it.
StreamPtr inputStream(SeekableInput& input)
{
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return stream;
    opj_stream_set_user_data(stream.get(), &input, nullptr);
    // OpenJPEG works out how many bytes are left from this length, so it must be set before the
    // header is read.
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(input.size()));
    opj_stream_set_read_function(stream.get(), inputRead);
    opj_stream_set_skip_function(stream.get(), inputSkip);
    opj_stream_set_seek_function(stream.get(), inputSeek);
    return stream;
}

// --- output stream into a QBuffer (JP2 writing seeks back to fill in box lengths) ---

OPJ_SIZE_T outputWrite(void* buffer, OPJ_SIZE_T size, void* userdata)
{
    const qint64 n = static_cast<QBuffer*>(userdata)->write(static_cast<const char*>(buffer), qint64(size));
    return n < 0 ? OPJ_SIZE_T(-1) : OPJ_SIZE_T(n);
}

OPJ_OFF_T outputSkip(OPJ_OFF_T count, void* userdata)
{
    auto* buffer = static_cast<QBuffer*>(userdata);
    // Unlike inputSkip, this does not stop at the current end: it moves by the full count or
    // reports failure.
    return buffer->seek(buffer->pos() + count) ? count : -1;
}

OPJ_BOOL outputSeek(OPJ_OFF_T position, void* userdata)
{
    return static_cast<QBuffer*>(userdata)->seek(position) ? OPJ_TRUE : OPJ_FALSE;
}

StreamPtr outputStream(QBuffer& buffer)
{
    // OPJ_FALSE makes it an output stream. It goes into a QBuffer and not straight to the device,
    // which may be unable to seek.
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream)
        return stream;
    opj_stream_set_user_data(stream.get(), &buffer, nullptr);
    opj_stream_set_write_function(stream.get(), outputWrite);
    opj_stream_set_skip_function(stream.get(), outputSkip);
    opj_stream_set_seek_function(stream.get(), outputSeek);
    return stream;
}

// --- reading ---

struct OpenedCodestream {
    // Codec and stream stay together with the image because opj_decode continues from where the
    // header read left them.
    CodecPtr codec;
    StreamPtr stream;
    ImagePtr image;
    // The size on the image's reference grid, already checked against the canvas limits.
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Reads the main header and checks what it declares; no pixel is decoded yet.
std::optional<OpenedCodestream> openCodestream(SeekableInput& input)
{
    if (!input.isValid())
        return std::nullopt;
    // Starts out as zeros, so an input shorter than 12 bytes fills only its beginning and then
    // simply fails the signature tests. The seek back to 0 lets the decoder see the signature
    // again.
    QByteArray head(12, '\0');
    if (!input.readExactly(head.data(), std::min<std::int64_t>(12, input.size())) || !input.seek(0))
        return std::nullopt;
    // The content picks the decoder, not the format name the handler was given.
    OPJ_CODEC_FORMAT codecFormat;
    if (head.startsWith(jp2Signature))
        codecFormat = OPJ_CODEC_JP2;
    else if (head.startsWith(codestreamStart))
        codecFormat = OPJ_CODEC_J2K;
    else
        return std::nullopt;

    OpenedCodestream opened;
    opened.codec.reset(opj_create_decompress(codecFormat));
    opened.stream = inputStream(input);
    if (!opened.codec || !opened.stream)
        return std::nullopt;
    silence(opened.codec.get());
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(opened.codec.get(), &parameters))
        return std::nullopt;
    // A truncated codestream fails instead of decoding into a partly grey image.
    opj_decoder_set_strict_mode(opened.codec.get(), OPJ_TRUE);
    // Threads and strict mode are set after opj_setup_decoder and before opj_read_header, the
    // order OpenJPEG requires.
    opj_codec_set_threads(opened.codec.get(), threadCount());
    opj_image_t* image = nullptr;
    if (!opj_read_header(opened.stream.get(), opened.codec.get(), &image) || !image)
        return std::nullopt;
    opened.image.reset(image);
    // The corners are unsigned, so they are compared before being subtracted; otherwise a reversed
    // pair would wrap to a huge size. One to four components cover grey or colour, each with or
    // without alpha.
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps < 1 || image->numcomps > 4)
        return std::nullopt;
    opened.width = std::int64_t(image->x1) - image->x0;
    opened.height = std::int64_t(image->y1) - image->y0;
    if (!ImageFormatLimits::acceptsPixelSize(opened.width, opened.height))
        return std::nullopt;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& comp = image->comps[i];
        // ComponentReader depends on these ranges: a step of 0 would divide by zero in row and at,
        // a precision of 0 would make the largest sample value 0 and divide by it, and 31 bits is
        // the most accepted for samples kept in 32-bit integers.
        if (comp.prec < 1 || comp.prec > 31 || comp.dx < 1 || comp.dy < 1)
            return std::nullopt;
    }
    return opened;
}

// Samples of one component mapped to 8 bits, read at image pixel (x, y) whatever the
// component's subsampling.
class ComponentReader {
public:
    // Keeps a reference to the component, so the image must outlive the reader.
    ComponentReader(const opj_image_t& image, const opj_image_comp_t& comp)
        : comp_(comp), x0_(image.x0), y0_(image.y0)
    {
        const std::int64_t maxValue = (std::int64_t(1) << comp.prec) - 1;
        // Moves signed samples up to start at 0: with 8 bits, -128 to 127 becomes 0 to 255.
        offset_ = comp.sgnd ? (std::int64_t(1) << (comp.prec - 1)) : 0;
        maxValue_ = maxValue;
        // True when the component has one sample per image pixel and starts at the same corner, so
        // that coordinates need no conversion.
        direct_ = comp.dx == 1 && comp.dy == 1 && comp.x0 == image.x0 && comp.y0 == image.y0;
    }

    // Must hold before row or at is called. Data is null when the component was not decoded, and
    // an empty component would give the clamps in row and at an upper bound of -1, below their
    // lower bound.
    bool isUsable(std::int64_t width, std::int64_t height) const
    {
        if (!comp_.data || comp_.w == 0 || comp_.h == 0)
            return false;
        // A component on the image's own grid has to cover it fully; a subsampled one may be
        // smaller, since its coordinates are scaled and clamped.
        return !direct_ || (comp_.w >= width && comp_.h >= height);
    }

    const OPJ_INT32* row(std::int64_t y) const
    {
        // Goes from image row to grid row to component row. With a step of 2 and both origins at
        // 0, rows 4 and 5 both use component row 2.
        std::int64_t cy = direct_ ? y : (y0_ + y) / comp_.dy - std::int64_t(comp_.y0);
        cy = std::clamp<std::int64_t>(cy, 0, comp_.h - 1);
        return comp_.data + cy * comp_.w;
    }

    std::uint8_t at(const OPJ_INT32* row, std::int64_t x) const
    {
        std::int64_t cx = direct_ ? x : (x0_ + x) / comp_.dx - std::int64_t(comp_.x0);
        // The division rounds down while a component's origin is rounded up, so the result can
        // fall just outside: with an image origin of 1, a step of 2 and a component origin of 1,
        // pixel 0 gives -1, which becomes 0.
        cx = std::clamp<std::int64_t>(cx, 0, comp_.w - 1);
        const std::int64_t value = std::clamp<std::int64_t>(std::int64_t(row[cx]) + offset_, 0, maxValue_);
        if (comp_.prec == 8)
            return std::uint8_t(value);
        // Scales to 0 to 255 with rounding: a 12-bit sample of 2048 gives (522240 + 2047) / 4095 =
        // 128, and a set 1-bit sample gives 255.
        return std::uint8_t((value * 255 + maxValue_ / 2) / maxValue_);
    }

private:
    const opj_image_comp_t& comp_;
    std::int64_t x0_;
    std::int64_t y0_;
    std::int64_t offset_ = 0;
    std::int64_t maxValue_ = 255;
    bool direct_ = true;
};

// Rounds before clamping, so 254.6 becomes 255 and -3.2 becomes 0 instead of wrapping around.
std::uint8_t clampByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Builds the QImage from decoded components and sets it only on success. It refuses layouts other
// than grey or three colours, each with optional alpha.
bool convert(const opj_image_t& image, std::int64_t width, std::int64_t height, QImage* out)
{
    const int count = int(image.numcomps);
    // A component marked as alpha in the file wins, the last one if several are marked. Without a
    // mark, the last of two or four components is taken as alpha, because an even count leaves one
    // over beside grey or RGB.
    int alphaIndex = -1;
    for (int i = 0; i < count; ++i)
        if (image.comps[i].alpha)
            alphaIndex = i;
    if (alphaIndex < 0 && (count == 2 || count == 4))
        alphaIndex = count - 1;
    // Three components of which one is alpha leave two colours, which fits neither grey nor RGB
    // and is refused.
    const int colourCount = alphaIndex >= 0 ? count - 1 : count;
    if (colourCount != 1 && colourCount != 3)
        return false;
    bool ycc = image.color_space == OPJ_CLRSPC_SYCC;
    if (image.color_space == OPJ_CLRSPC_UNSPECIFIED && colourCount == 3
        && (image.comps[1].dx > 1 || image.comps[1].dy > 1))
        ycc = true; // a bare codestream with subsampled chroma is YCbCr
    // Without this, four unmarked CMYK components would pass as RGB with alpha.
    if (image.color_space == OPJ_CLRSPC_CMYK || image.color_space == OPJ_CLRSPC_EYCC)
        return false;

    std::vector<ComponentReader> readers;
    for (int i = 0; i < count; ++i) {
        readers.emplace_back(image, image.comps[i]);
        if (!readers.back().isUsable(width, height))
            return false;
    }
    // The value 2 marks premultiplied alpha. The format carries that on to Qt, so the samples are
    // copied as they are.
    const bool premultiplied = alphaIndex >= 0 && image.comps[alphaIndex].alpha == 2;
    // Grey with alpha also becomes RGBA, with the grey value repeated in the three colour
    // channels.
    const QImage::Format format = alphaIndex >= 0
        ? (premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888)
        : (colourCount == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    QImage result = ImageFormatLimits::allocate(width, height, format);
    if (result.isNull())
        return false;
    // The colours in file order with alpha left out, since alpha need not come last: if it is
    // component 0, the colours are 1, 2 and 3.
    std::vector<int> colourIndexes;
    for (int i = 0; i < count; ++i)
        if (i != alphaIndex)
            colourIndexes.push_back(i);

    std::vector<const OPJ_INT32*> rows(static_cast<size_t>(count), nullptr);
    for (std::int64_t y = 0; y < height; ++y) {
        // Row pointers are worked out once per line, which keeps the vertical division and
        // clamping out of the pixel loop.
        for (int i = 0; i < count; ++i)
            rows[size_t(i)] = readers[size_t(i)].row(y);
        uchar* line = result.scanLine(int(y));
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t r, g, b;
            const int c0 = colourIndexes[0];
            if (colourCount == 1) {
                r = g = b = readers[size_t(c0)].at(rows[size_t(c0)], x);
            } else {
                const int c1 = colourIndexes[1], c2 = colourIndexes[2];
                r = readers[size_t(c0)].at(rows[size_t(c0)], x);
                g = readers[size_t(c1)].at(rows[size_t(c1)], x);
                b = readers[size_t(c2)].at(rows[size_t(c2)], x);
                if (ycc) {
                    // Chroma is centred on 128, so Cb = Cr = 128 leaves a grey of Y. With Y = 100,
                    // Cb = 128 and Cr = 228, the result is R 240, G 29, B 100. r, g and b are
                    // overwritten here, hence the copies taken first.
                    const double yv = r, cb = g - 128.0, cr = b - 128.0;
                    r = clampByte(yv + 1.402 * cr);
                    g = clampByte(yv - 0.344136 * cb - 0.714136 * cr);
                    b = clampByte(yv + 1.772 * cb);
                }
            }
            if (format == QImage::Format_Grayscale8) {
                line[x] = r;
            } else if (format == QImage::Format_RGB888) {
                line[3 * x] = r;
                line[3 * x + 1] = g;
                line[3 * x + 2] = b;
            } else {
                line[4 * x] = r;
                line[4 * x + 1] = g;
                line[4 * x + 2] = b;
                line[4 * x + 3] = readers[size_t(alphaIndex)].at(rows[size_t(alphaIndex)], x);
            }
        }
    }
    if (image.icc_profile_buf && image.icc_profile_len > 0) {
        const QColorSpace colorSpace = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(image.icc_profile_buf), qsizetype(image.icc_profile_len)));
        // An unreadable profile only leaves the image without a colour space; the picture itself
        // is still returned.
        if (colorSpace.isValid())
            result.setColorSpace(colorSpace);
    }
    *out = std::move(result);
    return true;
}

// --- writing ---

ImagePtr makeOpjImage(const QImage& pixels, bool hasAlpha)
{
    // Equals the bytes per pixel of the format the caller converted to, so the same number steps
    // through the scan line below. Grey pictures are stored as three equal components.
    const int count = hasAlpha ? 4 : 3;
    opj_image_cmptparm_t parameters[4];
    // Clears the fields not set below, among them the origins, which therefore start at 0.
    std::memset(parameters, 0, sizeof parameters);
    for (int i = 0; i < count; ++i) {
        parameters[i].dx = 1;
        parameters[i].dy = 1;
        parameters[i].w = OPJ_UINT32(pixels.width());
        parameters[i].h = OPJ_UINT32(pixels.height());
        parameters[i].prec = 8;
        parameters[i].sgnd = 0;
    }
    ImagePtr image(opj_image_create(OPJ_UINT32(count), parameters, OPJ_CLRSPC_SRGB));
    if (!image)
        return image;
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = OPJ_UINT32(pixels.width());
    image->y1 = OPJ_UINT32(pixels.height());
    // The value 1 marks plain alpha, matching the unpremultiplied pixels from write; convert reads
    // 2 as premultiplied.
    if (hasAlpha)
        image->comps[3].alpha = 1;
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* line = pixels.constScanLine(y);
        // Component data is packed without padding, so its rows start at y * width, while QImage
        // rows may be padded and are fetched by constScanLine.
        const qsizetype base = qsizetype(y) * width;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < count; ++c)
                image->comps[c].data[base + x] = line[count * x + c];
    }
    return image;
}

// Wavelet levels: each must keep at least one pixel along the shorter side.
int resolutionCount(int width, int height)
{
    // Counts resolutions, the full size included, from 1 to 6. A shorter side of 5 gives 3 (5, 2,
    // 1), a side of 1 gives 1, and 32 or more reaches the limit of 6.
    int levels = 1;
    int side = std::min(width, height);
    while (levels < 6 && (side >> levels) >= 1)
        ++levels;
    return levels;
}

// How far below its target PSNR the fixed-quality result may land before it is encoded again.
constexpr double allowedShortfallDecibels = 3.0;

// Works on a copy, so the caller's settings stay as they were.
opj_cparameters_t losslessParameters(opj_cparameters_t parameters)
{
    parameters.irreversible = 0;
    parameters.tcp_rates[0] = 0; // every pass kept: lossless with the reversible wavelet
    parameters.cp_disto_alloc = 1;
    parameters.cp_fixed_quality = 0;
    return parameters;
}

// The lossy wavelet with no pass dropped: only its quantisation loses anything.
opj_cparameters_t everyPassParameters(opj_cparameters_t parameters)
{
    parameters.irreversible = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    // Has to be cleared because write passes in settings with the fixed-quality mode already on,
    // which would drop passes again.
    parameters.cp_fixed_quality = 0;
    return parameters;
}

// The encoded file, or nothing when the encoder fails.
std::optional<QByteArray> encoded(const QImage& pixels, bool hasAlpha, opj_cparameters_t parameters, bool codestreamOnly)
{
    // The encoder takes the samples over, so every attempt gets an image of its own.
    ImagePtr image = makeOpjImage(pixels, hasAlpha);
    if (!image)
        return std::nullopt;
    // The bare codestream has no JP2 boxes around it; write chooses it only for the format name
    // "j2k".
    CodecPtr codec(opj_create_compress(codestreamOnly ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec)
        return std::nullopt;
    silence(codec.get());
    if (!opj_setup_encoder(codec.get(), &parameters, image.get()))
        return std::nullopt;
    opj_codec_set_threads(codec.get(), threadCount());
    // Declared before the stream that points to it, so it is destroyed after the stream on every
    // return.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    StreamPtr stream = outputStream(buffer);
    if (!stream)
        return std::nullopt;
    // The three stages must run in this order, and the short circuit stops at the first failure.
    // Until opj_end_compress has succeeded, the buffer does not hold a finished file.
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get())
        || !opj_end_compress(codec.get(), stream.get()))
        return std::nullopt;
    stream.reset();
    return buffer.data();
}

// The PSNR of the decoded file against the pixels it was made from, over every channel;
// nothing when it does not decode to their size.
std::optional<double> roundTripPSNR(const QByteArray& bytes, const QImage& pixels, bool hasAlpha)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    SeekableInput input(&buffer);
    // Uses the same opening step as read, so a result that read would refuse at that step is not
    // accepted here either.
    std::optional<OpenedCodestream> opened = openCodestream(input);
    if (!opened || opened->width != pixels.width() || opened->height != pixels.height())
        return std::nullopt;
    if (!opj_decode(opened->codec.get(), opened->stream.get(), opened->image.get())
        || !opj_end_decompress(opened->codec.get(), opened->stream.get()))
        return std::nullopt;
    const opj_image_t& image = *opened->image;
    const int count = hasAlpha ? 4 : 3;
    // The comparison pairs component c with byte c of each pixel, which needs equal counts.
    if (int(image.numcomps) != count)
        return std::nullopt;
    double squaredError = 0;
    for (int c = 0; c < count; ++c) {
        const ComponentReader reader(image, image.comps[c]);
        if (!reader.isUsable(opened->width, opened->height))
            return std::nullopt;
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar* line = pixels.constScanLine(y);
            const OPJ_INT32* row = reader.row(y);
            for (int x = 0; x < pixels.width(); ++x) {
                // Compares the 8-bit values that at returns, the same ones convert works from when
                // reading.
                const double error = double(reader.at(row, x)) - double(line[count * x + c]);
                squaredError += error * error;
            }
        }
    }
    const double meanSquaredError = squaredError / (double(count) * pixels.width() * pixels.height());
    // An exact match would divide by zero below, so it gets 100 dB, above any target used in
    // write.
    if (meanSquaredError <= 0)
        return 100.0;
    // The peak is 255: a mean squared error of 1 gives about 48.1 dB, and 4 gives about 42.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 / meanSquaredError);
}

}

bool Jpeg2000ImageIOHandler::canRead(QIODevice* device)
{
    if (!device)
        return false;
    // Peeking leaves the position alone, so the reader can still start at the signature.
    const QByteArray head = device->peek(12);
    return head.startsWith(jp2Signature) || head.startsWith(codestreamStart);
}

bool Jpeg2000ImageIOHandler::canRead() const
{
    if (!canRead(device()))
        return false;
    // Records which of the two kinds was found; write looks at the same format name to choose its
    // container.
    const QByteArray head = device()->peek(12);
    const_cast<Jpeg2000ImageIOHandler*>(this)->setFormat(head.startsWith(jp2Signature) ? "jp2" : "j2k");
    return true;
}

bool Jpeg2000ImageIOHandler::read(QImage* image)
{
    SeekableInput input(device());
    std::optional<OpenedCodestream> opened = openCodestream(input);
    if (!opened)
        return false;
    // Claim the output before decoding: a size the reader refuses never reaches the decoder.
    if (ImageFormatLimits::allocate(opened->width, opened->height, QImage::Format_RGBA8888).isNull())
        return false;
    // Both calls must succeed: data that fails at the end of the codestream makes the whole read
    // fail instead of returning a partial picture.
    if (!opj_decode(opened->codec.get(), opened->stream.get(), opened->image.get())
        || !opj_end_decompress(opened->codec.get(), opened->stream.get()))
        return false;
    return convert(*opened->image, opened->width, opened->height, image);
}

bool Jpeg2000ImageIOHandler::write(const QImage& source)
{
    if (source.isNull() || !device() || !device()->isWritable())
        return false;
    const bool hasAlpha = source.hasAlphaChannel();
    const QImage pixels = source.convertToFormat(hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (pixels.isNull())
        return false;

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // Depends on the picture, as a tiny one cannot be halved as often as the default settings
    // assume.
    parameters.numresolution = resolutionCount(pixels.width(), pixels.height());
    // A negative value means unset and gives 92; anything above 100 counts as 100, which selects
    // the lossless path.
    const int quality = requestedQuality() < 0 ? defaultQuality : std::clamp(requestedQuality(), 0, 100);
    const bool codestreamOnly = format() == "j2k";
    std::optional<QByteArray> bytes;
    if (quality >= 100) {
        bytes = encoded(pixels, hasAlpha, losslessParameters(parameters), codestreamOnly);
    } else {
        // A target PSNR of 25 dB at quality 0 rising to about 45 dB: quality 92 aims at 43 dB,
        // about what JPEG reaches on photos at its own quality 92.
        const double targetPSNR = 25.0 + 0.2 * quality;
        parameters.irreversible = 1;
        // The target of the single layer, in decibels, used because cp_fixed_quality is switched
        // on below.
        parameters.tcp_distoratio[0] = float(targetPSNR);
        parameters.cp_fixed_quality = 1;
        bytes = encoded(pixels, hasAlpha, parameters, codestreamOnly);
        // The fixed-quality allocation works from its own estimate of the error each coding
        // pass removes; on tiny and flat pictures that estimate can be far off, and a flat
        // colour came back as another colour. The result is decoded and measured: when it
        // misses its target by more than rounding, every coding pass is kept instead.
        if (bytes) {
            const std::optional<double> reached = roundTripPSNR(*bytes, pixels, hasAlpha);
            // At quality 92 the target is 43.4 dB, so anything from 40.4 dB up is kept. A result
            // that cannot be decoded or compared is encoded again as well. If the second attempt
            // fails, bytes is empty and write returns false.
            if (!reached || *reached < targetPSNR - allowedShortfallDecibels)
                bytes = encoded(pixels, hasAlpha, everyPassParameters(parameters), codestreamOnly);
        }
    }
    // The device is touched only once the complete file is in memory, so a failed encode writes
    // nothing; a short write counts as a failure.
    return bytes && !bytes->isEmpty() && device()->write(*bytes) == bytes->size();
}

// Runs the same header checks as read, so a file refused there for its declared size reports no
// size here.
std::optional<QSize> Jpeg2000ImageIOHandler::headerSize(SeekableInput& input) const
{
    if (std::optional<OpenedCodestream> opened = openCodestream(input))
        return QSize(int(opened->width), int(opened->height));
    return std::nullopt;
}
