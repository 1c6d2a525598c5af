#pragma once

#include "models/png/PngData.h"
#include "models/ToolVocabulary.h"
#include "support/ColorValue.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// The value types of one document. Plain values: copies share PNG buffers, never pixels.
// Fields are in the order the project file and equality use.

struct CanvasPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

// The least and greatest coordinates of some points (all zero for none), exactly as the
// points hold them.
struct CanvasPointBounds {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
};
CanvasPointBounds pointBounds(const std::vector<CanvasPoint>& points);

struct PaintLayer {
    QUuid id;
    QString name;
    bool isVisible = true;
    bool isLocked = false;
    double opacity = 1;
    std::optional<PngData> bitmapPNGData; // absent: an empty, fully transparent layer

    friend bool operator==(const PaintLayer&, const PaintLayer&) = default;
};

struct PixelSelection {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<PngData> maskPNGData; // absent: the whole rectangle is selected

    friend bool operator==(const PixelSelection&, const PixelSelection&) = default;
};

// Pixels lifted or pasted above a layer; shown and merged in the project's pixel selection.
struct FloatingPixelSelection {
    PngData pngData;
    double width = 0;
    double height = 0;
    QUuid layerID;

    friend bool operator==(const FloatingPixelSelection&, const FloatingPixelSelection&) = default;
};

// An incoming image: the one value that file import, paste, drop and vector import hand over.
struct PastedImage {
    PngData pngData;
    double width = 0;
    double height = 0;
    std::optional<double> sourceX;
    std::optional<double> sourceY;

    friend bool operator==(const PastedImage&, const PastedImage&) = default;
};

struct PaintProject {
    QUuid id;
    QString title;
    std::optional<QUrl> fileURL;
    double canvasWidth = 0;
    double canvasHeight = 0;
    double resolutionDPI = 96;
    QUuid selectedLayerID;
    bool isCanvasSelected = false;
    std::optional<PixelSelection> pixelSelection;
    std::optional<FloatingPixelSelection> floatingSelection;
    std::vector<PaintLayer> layers; // bottom first
    QDateTime lastModified;

    friend bool operator==(const PaintProject&, const PaintProject&) = default;

    // The position in layers of the layer with this id; nothing when there is none.
    std::optional<int> layerIndex(const QUuid& layerID) const;
    std::optional<int> selectedLayerIndex() const { return layerIndex(selectedLayerID); }
    // The layer with this id, or null.
    const PaintLayer* layer(const QUuid& layerID) const;
    PaintLayer* layer(const QUuid& layerID);

    // Makes the bytes of every image the project holds that are made later (PngData::later), so
    // that what writes them has them all; false when memory ran out for one.
    bool makeImageBytes() const;
    // Whether the bytes of every image are at hand (none waits to be made).
    bool imageBytesAreMade() const;

    // A new one-layer project holding the image; titled "Pasted Image" for number 1,
    // "Pasted Image <number>" otherwise, with the whole canvas selected.
    static PaintProject fromPastedImage(const PastedImage& image, int number);
};

// The position of the project with this id among the projects; nothing when there is none.
std::optional<int> indexOfProject(const std::vector<PaintProject>& projects, const QUuid& projectID);

struct RecentProject {
    QString title;
    QUrl url;
    QDateTime openedAt;

    friend bool operator==(const RecentProject&, const RecentProject&) = default;

    // Entries are identified by the file-system path of their URL.
    QString identity() const { return url.path(); }
};

// A stroke handed to the raster engine. Never stored.
struct PaintStroke {
    QUuid id;
    PaintTool tool = PaintTool::paintbrush;
    ColorValue color;
    std::optional<ColorValue> secondaryColor;
    double lineWidth = 1;
    std::optional<double> hardness;
    std::vector<CanvasPoint> points;
    std::optional<CanvasShape> shape;
    std::optional<ShapeDrawingMode> shapeDrawingMode;

    friend bool operator==(const PaintStroke&, const PaintStroke&) = default;
};

// An image placed into a canvas rectangle, scaled to fit, before it is drawn into a layer.
struct PaintImage {
    QUuid id;
    PngData pngData;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const PaintImage&, const PaintImage&) = default;
};

size_t qHash(const CanvasPoint& v, size_t seed = 0) noexcept;
size_t qHash(const PaintLayer& v, size_t seed = 0) noexcept;
size_t qHash(const PixelSelection& v, size_t seed = 0) noexcept;
size_t qHash(const FloatingPixelSelection& v, size_t seed = 0) noexcept;
size_t qHash(const PastedImage& v, size_t seed = 0) noexcept;
size_t qHash(const PaintProject& v, size_t seed = 0) noexcept;
size_t qHash(const RecentProject& v, size_t seed = 0) noexcept;
size_t qHash(const PaintStroke& v, size_t seed = 0) noexcept;
size_t qHash(const PaintImage& v, size_t seed = 0) noexcept;
