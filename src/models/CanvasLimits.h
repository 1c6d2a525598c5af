#pragma once

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

// The one cap on canvas and image sizes accepted from outside: files, the recovery file,
// the clipboard, dialogs and vector imports, and on the number of layers a project may have.
// Past them the program refuses with a clear message instead of allocating.
namespace CanvasLimits {
inline constexpr int maxSide = 32768;
inline constexpr std::int64_t maxPixels = std::int64_t(1) << 28;

// Pixel size of a canvas side as the raster engine makes it: max(1, round(size)),
// halves away from zero.
inline std::int64_t pixelSide(double size)
{
    if (!std::isfinite(size))
        return 1;
    const double rounded = std::round(size);
    if (rounded < 1)
        return 1;
    if (rounded > 1e12)
        return std::int64_t(1e12);
    return std::int64_t(rounded);
}

inline bool accepts(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height))
        return false;
    const std::int64_t w = pixelSide(width);
    const std::int64_t h = pixelSide(height);
    return w <= maxSide && h <= maxSide && w * h <= maxPixels;
}

// A user-facing description of why a size is refused, or nothing when it is accepted.
inline std::optional<QString> refusal(double width, double height)
{
    if (accepts(width, height))
        return std::nullopt;
    return QStringLiteral("The image size %1 × %2 is too large. Sablecrest accepts up to %3 pixels per side and %4 megapixels in all.")
        .arg(std::isfinite(width) ? QString::number(width, 'g', 12) : QStringLiteral("?"),
             std::isfinite(height) ? QString::number(height, 'g', 12) : QStringLiteral("?"))
        .arg(maxSide)
        .arg(maxPixels / (1 << 20));
}

// Each layer is a row in the layers panel and a step of every flattening: a file of a million
// layers would freeze the program before it showed anything. Commands that add a layer stop
// here too, so that every project the program saves opens again.
inline constexpr int maxLayers = 1000;

// A user-facing description of why a project with this many layers is refused, or nothing.
inline std::optional<QString> layerCountRefusal(std::size_t count)
{
    if (count <= std::size_t(maxLayers))
        return std::nullopt;
    return QStringLiteral("The project has %1 layers. Sablecrest accepts up to %2 layers in a project.")
        .arg(count)
        .arg(maxLayers);
}

// What a command that would add a layer past the cap says instead.
inline QString layerLimitReached() { return QStringLiteral("A project can have at most %1 layers.").arg(maxLayers); }
}
