/*
 * Tells Qt which format names and devices the HEIF handler serves, and builds a handler for them.
 */
#include "imageformats/HeifImageIOPlugin.h"

#include "imageformats/HeifImageIOHandler.h"

QImageIOPlugin::Capabilities HeifImageIOPlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    const QByteArray key = format.toLower();
    if (key == "heic" || key == "heif")
        return Capabilities(CanRead | CanWrite);
    if (!format.isEmpty() || !device || !device->isOpen())
        return {};
    // Without a format name, reading depends on the content, while a writable device is enough to
    // offer writing.
    Capabilities caps;
    if (device->isReadable() && HeifImageIOHandler::canRead(device))
        caps |= CanRead;
    if (device->isWritable())
        caps |= CanWrite;
    return caps;
}

QImageIOHandler* HeifImageIOPlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new HeifImageIOHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("heic") : format);
    return handler;
}
