#pragma once

#include "imageformats/ImageFormatLimits.h"

#include <QBuffer>
#include <QIODevice>

#include <cstdint>
#include <memory>

// The part of a handler's device from its current position on, with offsets counted from
// there. Decoder libraries seek around in a file; a sequential device is read whole first,
// never past ImageFormatLimits::maxEncodedBytes.
class SeekableInput {
public:
    explicit SeekableInput(QIODevice* device)
    {
        if (!device || !device->isReadable())
            return;
        if (!device->isSequential()) {
            device_ = device;
            start_ = device->pos();
            size_ = device->size() - start_;
        } else {
            QByteArray bytes = device->read(ImageFormatLimits::maxEncodedBytes + 1);
            if (bytes.size() > ImageFormatLimits::maxEncodedBytes)
                return;
            buffer_ = std::make_unique<QBuffer>();
            buffer_->setData(bytes);
            buffer_->open(QIODevice::ReadOnly);
            device_ = buffer_.get();
            size_ = buffer_->size();
        }
        valid_ = size_ >= 0 && size_ <= ImageFormatLimits::maxEncodedBytes;
    }

    bool isValid() const { return valid_; }
    std::int64_t size() const { return size_; }
    std::int64_t pos() const { return device_->pos() - start_; }

    bool seek(std::int64_t offset)
    {
        if (offset < 0 || offset > size_)
            return false;
        return device_->seek(start_ + offset);
    }

    // Reads exactly size bytes or fails.
    bool readExactly(void* data, std::int64_t size)
    {
        if (size < 0 || pos() + size > size_)
            return false;
        auto* out = static_cast<char*>(data);
        std::int64_t done = 0;
        while (done < size) {
            const qint64 n = device_->read(out + done, size - done);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Reads up to size bytes; the count read, or -1 at the end or on an error.
    std::int64_t readSome(void* data, std::int64_t size)
    {
        const std::int64_t left = size_ - pos();
        if (left <= 0 || size <= 0)
            return -1;
        const qint64 n = device_->read(static_cast<char*>(data), std::min(size, left));
        return n > 0 ? n : -1;
    }

private:
    QIODevice* device_ = nullptr;
    std::unique_ptr<QBuffer> buffer_;
    std::int64_t start_ = 0;
    std::int64_t size_ = -1;
    bool valid_ = false;
};
