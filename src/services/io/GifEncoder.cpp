/*
 * Turns an image into GIF bytes held in memory. encode() has the image reduced to palette indexes,
 * builds a colour table from them and opens a giflib handle whose write callback appends to a
 * local buffer; writeFrame() then sends the frame through that handle. giflib needs its calls in a
 * fixed order: version, screen descriptor, transparency extension, image descriptor, rows. The
 * bytes are returned only if both the frame and the close succeed.
 */
#include "services/io/GifEncoder.h"

#include "services/io/ColorQuantizer.h"

#include <gif_lib.h>

#include <memory>

namespace GifEncoder {
namespace {

int writeToBuffer(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<QByteArray*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), length);
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// giflib wants a power-of-two colour table; the entries past the palette stay black.
std::unique_ptr<ColorMapObject, MapDeleter> colourMap(const ColorQuantizer::IndexedImage& indexed)
{
    // The transparent index equals palette.size(), so it needs a slot of its own: 5 colours plus
    // transparency use 6 entries, size doubles from 2 to 8, and entries 5 to 7 are black.
    const int used = int(indexed.palette.size()) + (indexed.transparentIndex ? 1 : 0);
    int size = 2;
    while (size < used)
        size *= 2;
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(size, nullptr));
    if (!map)
        return map;
    for (int i = 0; i < size; ++i) {
        const QRgb rgb = i < int(indexed.palette.size()) ? indexed.palette[size_t(i)] : qRgb(0, 0, 0);
        map->Colors[i] = GifColorType{GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))};
    }
    return map;
}

bool writeFrame(GifFileType* gif, const ColorQuantizer::IndexedImage& indexed, const ColorMapObject* map)
{
    // Must precede the screen descriptor, which writes the version into the header.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, indexed.width, indexed.height, 8, 0, map) == GIF_ERROR)
        return false;
    // The extension applies to the image after it, so it goes out before the image descriptor.
    if (indexed.transparentIndex) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.UserInputFlag = false;
        control.DelayTime = 0;
        control.TransparentColor = *indexed.transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
            return false;
    }
    if (EGifPutImageDesc(gif, 0, 0, indexed.width, indexed.height, false, nullptr) == GIF_ERROR)
        return false;
    for (int y = 0; y < indexed.height; ++y) {
        auto* row = const_cast<GifPixelType*>(indexed.indexes.data() + size_t(y) * size_t(indexed.width));
        if (EGifPutLine(gif, row, indexed.width) == GIF_ERROR)
            return false;
    }
    return true;
}

}

std::optional<QByteArray> encode(const QImage& image)
{
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return std::nullopt;
    const ColorQuantizer::IndexedImage indexed = ColorQuantizer::quantize(image);
    if (indexed.width == 0)
        return std::nullopt;
    auto map = colourMap(indexed);
    if (!map)
        return std::nullopt;
    // giflib keeps a pointer to this buffer until the close, which still appends the trailer.
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, writeToBuffer, &error);
    if (!gif)
        return std::nullopt;
    const bool written = writeFrame(gif, indexed, map.get());
    // Closing writes the trailer and frees the handle whatever happened before.
    const bool closed = EGifCloseFile(gif, &error) != GIF_ERROR;
    if (!written || !closed)
        return std::nullopt;
    return bytes;
}

}
