/*
 * Answers which format names and devices the JPEG 2000 handler can serve, and builds that handler.
 * A known name decides by itself; the device is probed for a signature just when no name is given.
 */
#include "imageformats/Jpeg2000ImageIOPlugin.h"

#include "imageformats/Jpeg2000ImageIOHandler.h"

namespace {
bool isOurKey(const QByteArray& key)
{
    return key == "jp2" || key == "j2k" || key == "jpf" || key == "jpx";
}
}

QImageIOPlugin::Capabilities Jpeg2000ImageIOPlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (isOurKey(format.toLower()))
        return Capabilities(CanRead | CanWrite);
    if (!format.isEmpty() || !device || !device->isOpen())
        return {};
    Capabilities caps;
    if (device->isReadable() && Jpeg2000ImageIOHandler::canRead(device))
        caps |= CanRead;
    if (device->isWritable())
        caps |= CanWrite;
    return caps;
}

QImageIOHandler* Jpeg2000ImageIOPlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new Jpeg2000ImageIOHandler;
    handler->setDevice(device);
    // An unnamed format becomes "jp2", so a write without a name makes a JP2 file.
    handler->setFormat(format.isEmpty() ? QByteArray("jp2") : format.toLower());
    return handler;
}
