/*
 * Reads and writes a single HEIF image by joining libheif's C interface to a Qt device. Reading
 * starts in openPrimaryImage, which parses the container through the reader callbacks and checks
 * the declared sizes; headerSize stops there, while read goes on to decode, copy the rows and
 * attach the colour profile. Writing copies the picture into a libheif image as 8-bit RGB or RGBA,
 * encodes it and passes the finished file to writerWrite. The SeekableInput must outlive the
 * context, which keeps its address and may read from it again while decoding.
 */
#include "imageformats/HeifImageIOHandler.h"

#include "imageformats/ImageFormatLimits.h"
#include "imageformats/SeekableInput.h"

#include <QColorSpace>
#include <QImage>
#include <QVariant>

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr int defaultQuality = 92;

// Each kind of libheif object has its own release function, so each gets its own deleter;
// unique_ptr does not call it for a null pointer.
struct ContextDeleter {
    void operator()(heif_context* p) const { heif_context_free(p); }
};
struct HandleDeleter {
    void operator()(const heif_image_handle* p) const { heif_image_handle_release(p); }
};
// Takes a const pointer so that it serves both the read-only decoded image and the writable one
// filled in write.
struct ImageDeleter {
    void operator()(const heif_image* p) const { heif_image_release(p); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* p) const { heif_encoder_release(p); }
};
struct DecodingOptionsDeleter {
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};
struct EncodingOptionsDeleter {
    void operator()(heif_encoding_options* p) const { heif_encoding_options_free(p); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<const heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<const heif_image, ImageDeleter>;

SeekableInput* inputOf(void* userdata) { return static_cast<SeekableInput*>(userdata); }

int64_t readerPosition(void* userdata) { return inputOf(userdata)->pos(); }

// All or nothing: a read that cannot deliver the full size is reported as a failure, since libheif
// expects 0 for success and gets no byte count back.
int readerRead(void* data, size_t size, void* userdata)
{
    return inputOf(userdata)->readExactly(data, std::int64_t(size)) ? 0 : 1;
}

int readerSeek(int64_t position, void* userdata) { return inputOf(userdata)->seek(position) ? 0 : 1; }

// The input has its final size from the start, so there is never a reason to wait: with 100 bytes,
// a target of 100 is reached and 101 lies beyond the end.
heif_reader_grow_status readerWaitForSize(int64_t target, void* userdata)
{
    return target <= inputOf(userdata)->size() ? heif_reader_grow_status_size_reached
                                               : heif_reader_grow_status_size_beyond_eof;
}

// libheif keeps the reader's address for the context's lifetime.
const heif_reader deviceReader = {1, readerPosition, readerRead, readerSeek, readerWaitForSize};

// Called by heif_context_write with the QIODevice as userdata. A short write counts as an error,
// so that a cut-off file is not reported as saved.
heif_error writerWrite(heif_context*, const void* data, size_t size, void* userdata)
{
    auto* device = static_cast<QIODevice*>(userdata);
    const qint64 written = device->write(static_cast<const char*>(data), qint64(size));
    if (written != qint64(size))
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write failed"};
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The file's context and its primary image, whose declared size is within the program's cap.
struct PrimaryImage {
    // Declared before the handle so that it is destroyed after it: members are destroyed in
    // reverse order.
    ContextPtr context;
    HandlePtr handle;
    int width = 0;
    int height = 0;
};

// The shared first step of read and headerSize, so both accept and refuse the same files. An empty
// result covers an unusable input, a failed parse, a missing primary image and a size past the
// limits.
std::optional<PrimaryImage> openPrimaryImage(SeekableInput& input)
{
    if (!input.isValid())
        return std::nullopt;
    PrimaryImage primary;
    primary.context.reset(heif_context_alloc());
    if (!primary.context)
        return std::nullopt;
    // Must be set before the file is read, so that libheif applies the limit while parsing.
    heif_context_set_maximum_image_size_limit(primary.context.get(), CanvasLimits::maxSide);
    if (heif_context_read_from_reader(primary.context.get(), &deviceReader, &input, nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(primary.context.get(), &handle).code != heif_error_Ok || !handle)
        return std::nullopt;
    // From here the handle is owned and released on the returns below.
    primary.handle.reset(handle);
    primary.width = heif_image_handle_get_width(handle);
    primary.height = heif_image_handle_get_height(handle);
    // Both sizes count: the first is what the image measures after its rotation and cropping, the
    // second what is coded in the file. A huge coded picture cropped to a small one would pass the
    // first check alone, yet cost the full decode.
    if (!ImageFormatLimits::acceptsPixelSize(primary.width, primary.height)
        || !ImageFormatLimits::acceptsPixelSize(heif_image_handle_get_ispe_width(handle),
                                                heif_image_handle_get_ispe_height(handle)))
        return std::nullopt;
    return primary;
}

// Gives an invalid QColorSpace when there is no usable ICC profile; the caller tests for that and
// leaves the image untagged. A colour description that is not an ICC profile is not translated.
QColorSpace colorSpaceOf(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    // The size comes from the file, so it is capped at 16 MiB before a buffer of that size is
    // allocated.
    if (size == 0 || size > (1u << 24))
        return {};
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
        return {};
    return QColorSpace::fromIccProfile(icc);
}

}

bool HeifImageIOHandler::canRead(QIODevice* device)
{
    if (!device)
        return false;
    const QByteArray head = device->peek(12);
    // The box type is in bytes 4 to 7 and the major brand in bytes 8 to 11, hence the 12 bytes
    // peeked. Only the major brand is compared; a file whose brand appears just among its
    // compatible brands is not recognised.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static const std::array<QByteArray, 10> brands = {"heic", "heix", "hevc", "hevx", "heim",
                                                      "heis", "hevm", "hevs", "mif1", "msf1"};
    const QByteArray brand = head.mid(8, 4);
    return std::find(brands.begin(), brands.end(), brand) != brands.end();
}

bool HeifImageIOHandler::canRead() const
{
    if (!canRead(device()))
        return false;
    const_cast<HeifImageIOHandler*>(this)->setFormat("heic");
    return true;
}

bool HeifImageIOHandler::read(QImage* image)
{
    SeekableInput input(device());
    std::optional<PrimaryImage> primary = openPrimaryImage(input);
    if (!primary)
        return false;
    const heif_image_handle* handle = primary->handle.get();
    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
    const QImage::Format format = !hasAlpha ? QImage::Format_RGB888
        : heif_image_handle_is_premultiplied_alpha(handle) ? QImage::Format_RGBA8888_Premultiplied
                                                            : QImage::Format_RGBA8888;
    // Claim the pixels first, so a size the reader refuses never reaches the decoder.
    QImage result = ImageFormatLimits::allocate(primary->width, primary->height, format);
    if (result.isNull())
        return false;

    std::unique_ptr<heif_decoding_options, DecodingOptionsDeleter> options(heif_decoding_options_alloc());
    if (!options)
        return false;
    // Keeps deeper images at one byte per channel, which the row size and the memcpy below rely
    // on.
    options->convert_hdr_to_8bit = 1;
    heif_image* decodedRaw = nullptr;
    const heif_error error = heif_decode_image(handle, &decodedRaw, heif_colorspace_RGB,
                                               hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               options.get());
    // Takes ownership before the error is looked at, so an image handed back along with an error
    // is still released.
    ImagePtr decoded(decodedRaw);
    if (error.code != heif_error_Ok || !decoded)
        return false;
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    // The decoded picture decides the final size. If it differs from the declared one, the new
    // size passes through the same limits again before any row is copied.
    if (width != result.width() || height != result.height()) {
        result = ImageFormatLimits::allocate(width, height, format);
        if (result.isNull())
            return false;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    // Rows are copied one by one because the two sides pad differently: an RGB row 5 pixels wide
    // has 15 bytes of samples, but takes 16 in a QImage and whatever stride libheif chose in the
    // plane.
    const qsizetype rowBytes = qsizetype(width) * (hasAlpha ? 4 : 3);
    if (!plane || stride < rowBytes)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), plane + qsizetype(y) * stride, size_t(rowBytes));
    const QColorSpace colorSpace = colorSpaceOf(handle);
    if (colorSpace.isValid())
        result.setColorSpace(colorSpace);
    *image = std::move(result);
    return true;
}

bool HeifImageIOHandler::write(const QImage& source)
{
    if (source.isNull() || !device() || !device()->isWritable())
        return false;
    const bool hasAlpha = source.hasAlphaChannel();
    // Both formats store bytes in the order R, G, B, A that the interleaved chroma expects, and
    // RGBA8888 also undoes premultiplied alpha.
    const QImage pixels = source.convertToFormat(hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (pixels.isNull())
        return false;
    const int width = pixels.width();
    const int height = pixels.height();

    heif_image* imageRaw = nullptr;
    const heif_chroma chroma = hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (heif_image_create(width, height, heif_colorspace_RGB, chroma, &imageRaw).code != heif_error_Ok || !imageRaw)
        return false;
    // Shares ownership with nothing else: imageRaw stays usable below only while this pointer
    // lives.
    std::unique_ptr<heif_image, ImageDeleter> heifImage(imageRaw);
    if (heif_image_add_plane(imageRaw, heif_channel_interleaved, width, height, 8).code != heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(imageRaw, heif_channel_interleaved, &stride);
    const qsizetype rowBytes = qsizetype(width) * (hasAlpha ? 4 : 3);
    if (!plane || stride < rowBytes)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), size_t(rowBytes));

    ContextPtr context(heif_context_alloc());
    if (!context)
        return false;
    heif_encoder* encoderRaw = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoderRaw).code != heif_error_Ok
        || !encoderRaw)
        return false;
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(encoderRaw);
    heif_encoder_set_logging_level(encoderRaw, 0);
    // libheif starts x265 at "slow". The quality of a still image is set by the quantiser the
    // quality asks for, not by the preset: "ultrafast" keeps a 12-megapixel photo within
    // 0.01 dB PSNR of "medium" at about a third of the time (files about 4 % larger), so an
    // export holds the editor for seconds rather than most of a minute; see bench/HeicBench.cpp.
    heif_encoder_set_parameter_string(encoderRaw, "preset", "ultrafast");
    // Any negative value means that no quality was asked for: -1 gives 92, while 150 is cut to
    // 100.
    const int quality = requestedQuality() < 0 ? defaultQuality : std::min(requestedQuality(), 100);
    if (heif_encoder_set_lossy_quality(encoderRaw, quality).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_encoding_options, EncodingOptionsDeleter> options(heif_encoding_options_alloc());
    if (heif_context_encode_image(context.get(), imageRaw, encoderRaw, options.get(), nullptr).code != heif_error_Ok)
        return false;
    // The encoded image sits in the context until now; only this call produces the file and sends
    // it to the device, so a failed encode leaves the device untouched.
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = writerWrite;
    return heif_context_write(context.get(), &writer, device()).code == heif_error_Ok;
}

std::optional<QSize> HeifImageIOHandler::headerSize(SeekableInput& input) const
{
    if (std::optional<PrimaryImage> primary = openPrimaryImage(input))
        return QSize(primary->width, primary->height);
    return std::nullopt;
}
