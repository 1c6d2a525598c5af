#pragma once

#include <QImageIOHandler>
#include <QSize>

#include <optional>

class SeekableInput;

// What the HEIC and JPEG 2000 handlers share: the Quality option for writing, and the Size
// option read once from the file's header (without decoding any pixel) so that readers can
// refuse images past the canvas cap up front.
class EncodedImageIOHandler : public QImageIOHandler {
public:
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

protected:
    // The size the header declares, from the input's start; nothing when it cannot be read.
    virtual std::optional<QSize> headerSize(SeekableInput& input) const = 0;
    int requestedQuality() const { return quality_; }

private:
    int quality_ = -1;
    mutable QSize size_;
    mutable bool sizeRead_ = false;
};
