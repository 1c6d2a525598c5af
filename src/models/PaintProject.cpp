/*
 * Finds layers and projects by id, builds a project around a pasted image, hashes the model's
 * values, measures lists of points and makes a project's PNG bytes. The hashes nest: a project's
 * hash takes in its selections and layers through their own qHash, with the seed passed from one
 * step to the next. A hash may use just members that the type's equality also compares, or equal
 * values could hash differently. makeImageBytes and imageBytesAreMade share one walk, allImages,
 * and so cover the same images.
 */
#include "models/PaintProject.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// Mixes in a presence flag as well as the value, so that an absent value and a present but empty
// one take different paths.
template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed) noexcept
{
    using ::qHash;
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

}

std::optional<int> PaintProject::layerIndex(const QUuid& layerID) const
{
    // A linear search from the front; should an id occur twice, the first layer wins.
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].id == layerID)
            return int(i);
    }
    return std::nullopt;
}

// The pointer points into the layers vector, so adding, removing or reordering layers can leave it
// dangling or on another layer. It is null for an unknown id.
const PaintLayer* PaintProject::layer(const QUuid& layerID) const
{
    const std::optional<int> index = layerIndex(layerID);
    return index ? &layers[size_t(*index)] : nullptr;
}

// A change made through this pointer does not update lastModified; the caller has to see to that.
PaintLayer* PaintProject::layer(const QUuid& layerID)
{
    const std::optional<int> index = layerIndex(layerID);
    return index ? &layers[size_t(*index)] : nullptr;
}

std::optional<int> indexOfProject(const std::vector<PaintProject>& projects, const QUuid& projectID)
{
    for (size_t i = 0; i < projects.size(); ++i) {
        if (projects[i].id == projectID)
            return int(i);
    }
    return std::nullopt;
}

// The image's width and height become the canvas size unchecked, so they must have been accepted
// before. sourceX and sourceY are not used.
PaintProject PaintProject::fromPastedImage(const PastedImage& image, int number)
{
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("Pasted Image");
    layer.isVisible = true;
    layer.isLocked = false;
    layer.opacity = 1;
    layer.bitmapPNGData = image.pngData;

    PaintProject project;
    project.id = QUuid::createUuid();
    // The first project goes without a number: 1 gives "Pasted Image", 2 gives "Pasted Image 2".
    project.title = number == 1 ? QStringLiteral("Pasted Image") : QStringLiteral("Pasted Image %1").arg(number);
    project.canvasWidth = image.width;
    project.canvasHeight = image.height;
    project.resolutionDPI = 96;
    project.selectedLayerID = layer.id;
    project.isCanvasSelected = true;
    // Selects the whole canvas without a mask: an 800 by 600 image gives a selection at 0, 0 of
    // 800 by 600.
    project.pixelSelection = PixelSelection{0, 0, image.width, image.height, std::nullopt};
    // Copies the layer, so its members must be set before this line.
    project.layers = {layer};
    project.lastModified = QDateTime::currentDateTimeUtc();
    return project;
}

size_t qHash(const CanvasPoint& v, size_t seed) noexcept { return qHashMulti(seed, v.x, v.y); }

size_t qHash(const PaintLayer& v, size_t seed) noexcept
{
    seed = qHashMulti(seed, v.id, v.name, v.isVisible, v.isLocked, v.opacity);
    return hashOptional(v.bitmapPNGData, seed);
}

size_t qHash(const PixelSelection& v, size_t seed) noexcept
{
    seed = qHashMulti(seed, v.x, v.y, v.width, v.height);
    return hashOptional(v.maskPNGData, seed);
}

size_t qHash(const FloatingPixelSelection& v, size_t seed) noexcept
{
    return qHashMulti(seed, v.pngData, v.width, v.height, v.layerID);
}

size_t qHash(const PastedImage& v, size_t seed) noexcept
{
    seed = qHashMulti(seed, v.pngData, v.width, v.height);
    seed = hashOptional(v.sourceX, seed);
    return hashOptional(v.sourceY, seed);
}

size_t qHash(const PaintProject& v, size_t seed) noexcept
{
    seed = qHashMulti(seed, v.id, v.title);
    seed = hashOptional(v.fileURL, seed);
    seed = qHashMulti(seed, v.canvasWidth, v.canvasHeight, v.resolutionDPI, v.selectedLayerID, v.isCanvasSelected);
    seed = hashOptional(v.pixelSelection, seed);
    seed = hashOptional(v.floatingSelection, seed);
    // The range hash depends on order, so moving a layer changes the project's hash.
    seed = qHashRange(v.layers.begin(), v.layers.end(), seed);
    return qHashMulti(seed, v.lastModified);
}

size_t qHash(const RecentProject& v, size_t seed) noexcept { return qHashMulti(seed, v.title, v.url, v.openedAt); }

size_t qHash(const PaintStroke& v, size_t seed) noexcept
{
    seed = qHashMulti(seed, v.id, int(v.tool), v.color);
    seed = hashOptional(v.secondaryColor, seed);
    seed = qHashMulti(seed, v.lineWidth);
    seed = hashOptional(v.hardness, seed);
    seed = qHashRange(v.points.begin(), v.points.end(), seed);
    // The two optional enumerations are written out here because their values are hashed as int,
    // which hashOptional does not do.
    seed = v.shape ? qHashMulti(seed, true, int(*v.shape)) : qHashMulti(seed, false);
    return v.shapeDrawingMode ? qHashMulti(seed, true, int(*v.shapeDrawingMode)) : qHashMulti(seed, false);
}

size_t qHash(const PaintImage& v, size_t seed) noexcept
{
    return qHashMulti(seed, v.id, v.pngData, v.x, v.y, v.width, v.height);
}

CanvasPointBounds pointBounds(const std::vector<CanvasPoint>& points)
{
    if (points.empty())
        return {};
    // Starts from the first point and not from zeros: (5, 2) and (9, 4) give x from 5 to 9 and y
    // from 2 to 4, where zeros would pull both minimums to 0.
    CanvasPointBounds b{points.front().x, points.front().y, points.front().x, points.front().y};
    for (const CanvasPoint& p : points) {
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

namespace {

// Visits the layer bitmaps, then the selection mask, then the floating selection, skipping absent
// ones, and stops at the first visit that returns false. A project without images gives true.
template <typename Visit>
bool allImages(const PaintProject& project, Visit visit)
{
    for (const PaintLayer& layer : project.layers)
        if (layer.bitmapPNGData && !visit(*layer.bitmapPNGData))
            return false;
    if (project.pixelSelection && project.pixelSelection->maskPNGData && !visit(*project.pixelSelection->maskPNGData))
        return false;
    return !project.floatingSelection || visit(project.floatingSelection->pngData);
}

}

bool PaintProject::makeImageBytes() const
{
    // After a failure the images later in the walk are left untried, while earlier ones have
    // already been made.
    return allImages(*this, [](const PngData& png) { return png.tryMake(); });
}

bool PaintProject::imageBytesAreMade() const
{
    // Asks for the state and does not call tryMake, so a false answer means at least one image is
    // still unmade.
    return allImages(*this, [](const PngData& png) { return png.isMade(); });
}
