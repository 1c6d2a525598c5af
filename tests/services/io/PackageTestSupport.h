#pragma once

#include "models/PaintProject.h"
#include "models/png/PngCodec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

// Reading back what the package tests wrote.
namespace PackageTestSupport {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under a folder, as sorted paths relative to it.
inline QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A package keeps its layers' pixels, not the very bytes the history held (it deflates them
// harder): saved, with each layer's PNG taken as expected's when it reads back to the same
// premultiplied pixels.
inline PaintProject withLayerPixelsCompared(PaintProject saved, const PaintProject& expected)
{
    EXPECT_EQ(saved.layers.size(), expected.layers.size());
    for (size_t i = 0; i < std::min(saved.layers.size(), expected.layers.size()); ++i) {
        std::optional<PngData>& png = saved.layers[i].bitmapPNGData;
        const std::optional<PngData>& wanted = expected.layers[i].bitmapPNGData;
        EXPECT_EQ(png.has_value(), wanted.has_value()) << "layer " << i;
        if (!png || !wanted)
            continue;
        const std::optional<QImage> pixels = PngCodec::decode(*png);
        const std::optional<QImage> wantedPixels = PngCodec::decode(*wanted);
        EXPECT_TRUE(pixels && wantedPixels && *pixels == *wantedPixels) << "layer " << i << " reads back to other pixels";
        png = wanted;
    }
    return saved;
}

}
