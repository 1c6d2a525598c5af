/*
 * Plain values that carry a user's choices out of a dialog: enumerations, and structs whose
 * defaults stand until a dialog fills them in. The enumerations with a rawValue can be stored as
 * text and read back through the specialisations declared beside them; ResizeDialogMode and
 * ResizeBasis have no such text here. The structs compare member by member, and their doubles
 * compare exactly, without a tolerance.
 */
#pragma once

#include "models/EnumSupport.h"
#include "support/ColorValue.h"

// The values the editing dialogs and the vector-import size dialog return.

enum class AlignObjectAction {
    // The position of a case is its row in alignInfos, so insert, remove or move cases in both
    // places at once.
    topLeft,
    topCenter,
    topRight,
    middleLeft,
    center,
    middleRight,
    bottomLeft,
    bottomCenter,
    bottomRight,
    horizontalLeft,
    horizontalCenter,
    horizontalRight,
    verticalTop,
    verticalMiddle,
    verticalBottom,
};

QString rawValue(AlignObjectAction action);
QString title(AlignObjectAction action);
QString symbolName(AlignObjectAction action);
// These specialisations must be declared before any code uses the templates for this type, because
// the general templates in EnumSupport.h have no body.
template <> std::optional<AlignObjectAction> enumFromRawValue<AlignObjectAction>(const QString& raw);
template <> const std::vector<AlignObjectAction>& enumAllCases<AlignObjectAction>();

// The same order rule holds here, with presetInfos as the table. The first two cases name no fixed
// colour; presetColor resolves them from the colours passed to it.
enum class ColorRemovalPreset {
    primary,
    secondary,
    white,
    black,
    red,
    blue,
    green,
    yellow,
    cyan,
    magenta,
    orange,
    purple,
};

QString rawValue(ColorRemovalPreset preset);
QString title(ColorRemovalPreset preset);
// The colour a preset removes (and its swatch shows); the alpha is not used by colour removal.
ColorValue presetColor(ColorRemovalPreset preset, const ColorValue& primary, const ColorValue& secondary);
template <> std::optional<ColorRemovalPreset> enumFromRawValue<ColorRemovalPreset>(const QString& raw);
template <> const std::vector<ColorRemovalPreset>& enumAllCases<ColorRemovalPreset>();

// Keeps the preset and not a colour, so whoever applies the settings also needs the current
// primary and secondary colours.
struct ColorRemovalSettings {
    double tolerancePercentage = 0;
    double transparentAlphaThresholdPercentage = 0; // on the 0...255 scale
    ColorRemovalPreset preset = ColorRemovalPreset::primary;

    friend bool operator==(const ColorRemovalSettings&, const ColorRemovalSettings&) = default;
};

// The defaults leave a picture as it is: no turn, and 100 percent of its size.
struct RotateZoomDialogResult {
    double angleDegrees = 0;
    double zoomPercentage = 100;

    friend bool operator==(const RotateZoomDialogResult&, const RotateZoomDialogResult&) = default;
};

struct LayerPropertiesDialogResult {
    QString name;
    double opacity = 1;
    bool isVisible = true;
    bool isLocked = false;

    friend bool operator==(const LayerPropertiesDialogResult&, const LayerPropertiesDialogResult&) = default;
};

// The zero width and height are placeholders to be filled in. CanvasLimits::accepts does not
// refuse them, because pixelSide raises 0 to 1.
struct NewProjectDialogResult {
    double width = 0;
    double height = 0;
    double resolutionDPI = 72;

    friend bool operator==(const NewProjectDialogResult&, const NewProjectDialogResult&) = default;
};

enum class ResizeDialogMode {
    image,
    canvas,
};

// The order is that of anchorRawValues, row by row through a 3 by 3 grid.
enum class CanvasAnchor {
    topLeft,
    top,
    topRight,
    left,
    center,
    right,
    bottomLeft,
    bottom,
    bottomRight,
};

QString rawValue(CanvasAnchor anchor);
template <> std::optional<CanvasAnchor> enumFromRawValue<CanvasAnchor>(const QString& raw);
template <> const std::vector<CanvasAnchor>& enumAllCases<CanvasAnchor>();

struct ResizeDialogResult {
    double width = 0;
    double height = 0;
    double resolutionDPI = 72;
    CanvasAnchor anchor = CanvasAnchor::left;

    friend bool operator==(const ResizeDialogResult&, const ResizeDialogResult&) = default;
};

// The mode has to be read first: the result holds an anchor in image mode too, so the anchor's
// presence tells nothing about the mode.
struct ResizeDialogResponse {
    ResizeDialogMode mode = ResizeDialogMode::image;
    ResizeDialogResult result;

    friend bool operator==(const ResizeDialogResponse&, const ResizeDialogResponse&) = default;
};

enum class ResizeBasis {
    percentage,
    absolute,
};

// The same density differs by a factor of 2.54 between the units: 72 per inch is about 28.35 per
// centimetre.
enum class ResolutionUnit {
    pixelsPerInch,
    pixelsPerCentimeter,
};

QString rawValue(ResolutionUnit unit);
template <> std::optional<ResolutionUnit> enumFromRawValue<ResolutionUnit>(const QString& raw);
template <> const std::vector<ResolutionUnit>& enumAllCases<ResolutionUnit>();

enum class PrintUnit {
    inches,
    centimeters,
};

QString rawValue(PrintUnit unit);
template <> std::optional<PrintUnit> enumFromRawValue<PrintUnit>(const QString& raw);
template <> const std::vector<PrintUnit>& enumAllCases<PrintUnit>();

struct SVGImportSizeResult {
    double width = 0;
    double height = 0;

    friend bool operator==(const SVGImportSizeResult&, const SVGImportSizeResult&) = default;
};
