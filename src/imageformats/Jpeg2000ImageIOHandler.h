#pragma once

#include "imageformats/EncodedImageIOHandler.h"

// One JPEG 2000 image through openjpeg. Reads JP2 files and raw codestreams (told apart by
// their signature); writes a raw codestream for the format "j2k" and a JP2 file otherwise.
// Reading refuses images whose header declares a size past the program's canvas cap before
// any pixel is decoded, and refuses truncated codestreams instead of returning part of an image.
// Writing: Quality 100 is lossless; lower qualities are lossy with a target PSNR that rises with
// the quality (43 dB at the default, 92).
class Jpeg2000ImageIOHandler : public EncodedImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool write(const QImage& image) override;

    // True when the device, from its current position, starts with the JP2 signature box or a
    // codestream's start and size markers. Does not move the device.
    static bool canRead(QIODevice* device);

protected:
    std::optional<QSize> headerSize(SeekableInput& input) const override;
};
