/*
 * Answers image options from two stored values: the quality set for writing, and a size that the
 * subclass's headerSize reads from the device on the first request and that is cached from then
 * on.
 */
#include "imageformats/EncodedImageIOHandler.h"

#include "imageformats/SeekableInput.h"

#include <QVariant>

QVariant EncodedImageIOHandler::option(ImageOption option) const
{
    if (option == Quality)
        return quality_;
    if (option != Size)
        return {};
    if (!sizeRead_) {
        // Set before the attempt, so a failed header read is remembered too and not tried again.
        sizeRead_ = true;
        QIODevice* dev = device();
        // A sequential device cannot be rewound after the header: its size comes with the read.
        if (dev && !dev->isSequential()) {
            const qint64 start = dev->pos();
            SeekableInput input(dev);
            if (std::optional<QSize> declared = headerSize(input))
                size_ = *declared;
            dev->seek(start);
        }
    }
    return size_.isValid() ? QVariant(size_) : QVariant();
}

void EncodedImageIOHandler::setOption(ImageOption option, const QVariant& value)
{
    if (option == Quality)
        quality_ = value.toInt();
}

bool EncodedImageIOHandler::supportsOption(ImageOption option) const
{
    return option == Quality || option == Size;
}
