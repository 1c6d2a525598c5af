#pragma once

#include "imageformats/EncodedImageIOHandler.h"

// One HEIC/HEIF image (the primary image of the file) through libheif.
// Reading refuses files whose declared size is past the program's canvas cap before any pixel
// is decoded; writing encodes HEVC at the Quality option (0 to 100; default 92).
class HeifImageIOHandler : public EncodedImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool write(const QImage& image) override;

    // True when the device, from its current position, starts like a HEIF file of a kind
    // libheif decodes. Does not move the device.
    static bool canRead(QIODevice* device);

protected:
    std::optional<QSize> headerSize(SeekableInput& input) const override;
};
