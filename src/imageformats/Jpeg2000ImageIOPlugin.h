#pragma once

#include <QImageIOPlugin>

// Reads and writes JPEG 2000 (JP2 files and raw J2K codestreams) through openjpeg for every
// QImageReader and QImageWriter of the program: open, import, paste, drop and export.
class Jpeg2000ImageIOPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "jp2.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
