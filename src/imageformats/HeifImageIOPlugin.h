#pragma once

#include <QImageIOPlugin>

// Reads and writes HEIC/HEIF through libheif for every QImageReader and QImageWriter of the
// program: open, import, paste, drop and export.
class HeifImageIOPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "heif.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
