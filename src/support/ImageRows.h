#pragma once

#include <QImage>

#include <cstddef>

// The rows of an image that work spread over threads writes. QImage's non-const accessors
// (scanLine, bits, setPixel, fill…) detach the image and count the change without a lock:
// called from several threads on one image they race, and on a shared image every thread would
// write into a copy of its own that is then thrown away. So the pixels are opened for writing
// once, here, on the thread that starts the work (a shared image is copied now), and the
// workers reach rows only through this view. Reading a const image (constScanLine) needs none.
//
// The view lasts while the image lives and nothing else opens it for writing.
class ImageRows {
public:
    explicit ImageRows(QImage& image)
        : bits_(image.bits()), bytesPerLine_(std::size_t(image.bytesPerLine()))
    {
    }

    template <typename Pixel = QRgb>
    Pixel* row(int y) const
    {
        return reinterpret_cast<Pixel*>(bits_ + bytesPerLine_ * std::size_t(y));
    }

private:
    uchar* bits_;
    std::size_t bytesPerLine_;
};
