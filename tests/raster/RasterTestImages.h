#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Small images for raster tests, written as rows of characters; each character stands for one
// premultiplied ARGB pixel.
namespace RasterTestImages {

using Legend = std::map<char, QRgb>;

inline QImage fromRows(const std::vector<std::string>& rows, const Legend& legend)
{
    const int height = int(rows.size());
    const int width = height > 0 ? int(rows.front().size()) : 0;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = legend.at(rows[size_t(y)][size_t(x)]);
    }
    return image;
}

inline QImage filled(int width, int height, QRgb premultiplied)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(premultiplied);
    return image;
}

// The premultiplied pixel at (x, y), whatever the image's format.
inline QRgb pixelAt(const QImage& image, int x, int y)
{
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return reinterpret_cast<const uint32_t*>(argb.constScanLine(y))[x];
}

// One character per pixel: '#' where the alpha is above 0.1, '.' elsewhere.
inline std::vector<std::string> selectedRows(const QImage& mask)
{
    std::vector<std::string> rows;
    for (int y = 0; y < mask.height(); ++y) {
        std::string row;
        for (int x = 0; x < mask.width(); ++x)
            row += qAlpha(pixelAt(mask, x, y)) >= 26 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

}
