#pragma once

#include "raster/RasterTestSupport.h"

#include <QFile>
#include <QImageReader>

// A project for the export tests: 32 × 16, its left half opaque red and its right half
// transparent, so that every format shows what it does with transparency.
namespace ExportTest {

inline PaintProject halfRedProject(double width = 32, double height = 16)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = "Export";
    project.canvasWidth = width;
    project.canvasHeight = height;
    project.layers.push_back(RasterTest::layer(RasterTest::generated(int(width), int(height), [&](int x, int) {
        return x < width / 2 ? QColor(Qt::red) : QColor(Qt::transparent);
    })));
    return project;
}

// The file read back the way the open road reads it: format from the content.
struct Decoded {
    QImage image;
    QByteArray format;
};

inline Decoded decodeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    Decoded decoded;
    decoded.format = reader.format();
    decoded.image = reader.read().convertToFormat(QImage::Format_ARGB32);
    return decoded;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}
