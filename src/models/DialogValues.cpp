/*
 * Turns the dialog enumerations into their strings and colours, and stored strings back into
 * cases. The numeric value of a case is its row in a constant table, so a table and its
 * enumeration must keep the same order and length. The table's length also sets how many cases
 * enumAllCases lists, and enumFromRawValue searches that list by calling rawValue on one case
 * after another. One table thus serves both directions, and a string changed there changes what is
 * written and what is recognised.
 */
#include "models/DialogValues.h"

#include <array>

namespace {

// The strings are read with QString::fromLatin1, so a UTF-8 literal with characters beyond ASCII
// would come out garbled.
struct AlignInfo {
    const char* rawValue;
    const char* title;
    const char* symbolName;
};

// Indexed by the declaration order of AlignObjectAction.
constexpr std::array<AlignInfo, 15> alignInfos{{
    {"topLeft", "Top Left", "arrow.up.left"},
    {"topCenter", "Top Center", "arrow.up"},
    {"topRight", "Top Right", "arrow.up.right"},
    {"middleLeft", "Middle Left", "arrow.left"},
    {"center", "Center", "smallcircle.filled.circle"},
    {"middleRight", "Middle Right", "arrow.right"},
    {"bottomLeft", "Bottom Left", "arrow.down.left"},
    {"bottomCenter", "Bottom Center", "arrow.down"},
    {"bottomRight", "Bottom Right", "arrow.down.right"},
    {"horizontalLeft", "Align Left", "arrow.left.to.line"},
    {"horizontalCenter", "Center Horizontally", "arrow.left.and.right"},
    {"horizontalRight", "Align Right", "arrow.right.to.line"},
    {"verticalTop", "Align Top", "arrow.up.to.line"},
    {"verticalMiddle", "Center Vertically", "arrow.up.and.down"},
    {"verticalBottom", "Align Bottom", "arrow.down.to.line"},
}};

struct PresetInfo {
    const char* rawValue;
    const char* title;
};

// Indexed by the declaration order of ColorRemovalPreset.
constexpr std::array<PresetInfo, 12> presetInfos{{
    {"primary", "Primary Color"},
    {"secondary", "Secondary Color"},
    {"white", "White"},
    {"black", "Black"},
    {"red", "Red"},
    {"blue", "Blue"},
    {"green", "Green"},
    {"yellow", "Yellow"},
    {"cyan", "Cyan"},
    {"magenta", "Magenta"},
    {"orange", "Orange"},
    {"purple", "Purple"},
}};

// Row by row from the top left, as CanvasAnchor declares them: index / 3 is the row and index % 3
// the column. For example right is 5, which is row 1, column 2, counted from 0.
constexpr std::array<const char*, 9> anchorRawValues{
    "topLeft", "top", "topRight", "left", "center", "right", "bottomLeft", "bottom", "bottomRight"};

constexpr std::array<const char*, 2> resolutionUnitRawValues{"pixelsPerInch", "pixelsPerCentimeter"};

constexpr std::array<const char*, 2> printUnitRawValues{"inches", "centimeters"};

// Every case of an enumeration whose cases run from 0 to count - 1 in declaration order.
template <typename E, size_t count>
std::vector<E> casesInDeclarationOrder()
{
    // The cast from i holds just for enumerations without explicit values or gaps. A case added to
    // the enumeration but not to its table would be left out here, and rawValue would index past
    // the table's end.
    std::vector<E> all;
    for (size_t i = 0; i < count; ++i)
        all.push_back(E(i));
    return all;
}

}

// The index is not checked, so the action must be a declared case. For example center has the
// value 4 and reads the fifth row.
QString rawValue(AlignObjectAction action) { return QString::fromLatin1(alignInfos[size_t(action)].rawValue); }
QString title(AlignObjectAction action) { return QString::fromLatin1(alignInfos[size_t(action)].title); }
QString symbolName(AlignObjectAction action) { return QString::fromLatin1(alignInfos[size_t(action)].symbolName); }

template <>
const std::vector<AlignObjectAction>& enumAllCases<AlignObjectAction>()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const auto all = casesInDeclarationOrder<AlignObjectAction, alignInfos.size()>();
    return all;
}

template <>
std::optional<AlignObjectAction> enumFromRawValue<AlignObjectAction>(const QString& raw)
{
    // The match is exact: "topLeft" gives the first case, while "topleft" gives nothing.
    return enumMatchingRawValue(enumAllCases<AlignObjectAction>(), raw);
}

QString rawValue(ColorRemovalPreset preset) { return QString::fromLatin1(presetInfos[size_t(preset)].rawValue); }
QString title(ColorRemovalPreset preset) { return QString::fromLatin1(presetInfos[size_t(preset)].title); }

// The first two presets hand back the caller's colours, so their result changes with the
// arguments; the others are constants with components from 0 to 1. Several are not the pure
// primaries their names suggest: blue is 0, 0.25, 1 and green is 0, 0.75, 0.2.
ColorValue presetColor(ColorRemovalPreset preset, const ColorValue& primary, const ColorValue& secondary)
{
    switch (preset) {
    case ColorRemovalPreset::primary: return primary;
    case ColorRemovalPreset::secondary: return secondary;
    case ColorRemovalPreset::white: return {1, 1, 1, 1};
    case ColorRemovalPreset::black: return {0, 0, 0, 1};
    case ColorRemovalPreset::red: return {1, 0, 0, 1};
    case ColorRemovalPreset::blue: return {0, 0.25, 1, 1};
    case ColorRemovalPreset::green: return {0, 0.75, 0.2, 1};
    case ColorRemovalPreset::yellow: return {1, 0.9, 0, 1};
    case ColorRemovalPreset::cyan: return {0, 0.8, 1, 1};
    case ColorRemovalPreset::magenta: return {1, 0, 0.8, 1};
    case ColorRemovalPreset::orange: return {1, 0.45, 0, 1};
    case ColorRemovalPreset::purple: return {0.45, 0.2, 0.9, 1};
    }
    // Reached just by a value outside the declared cases, since each declared case returns above.
    // Without a default label the compiler can warn when a new preset has no colour here.
    return primary;
}

template <>
const std::vector<ColorRemovalPreset>& enumAllCases<ColorRemovalPreset>()
{
    static const auto all = casesInDeclarationOrder<ColorRemovalPreset, presetInfos.size()>();
    return all;
}

template <>
std::optional<ColorRemovalPreset> enumFromRawValue<ColorRemovalPreset>(const QString& raw)
{
    return enumMatchingRawValue(enumAllCases<ColorRemovalPreset>(), raw);
}

QString rawValue(CanvasAnchor anchor) { return QString::fromLatin1(anchorRawValues[size_t(anchor)]); }

template <>
const std::vector<CanvasAnchor>& enumAllCases<CanvasAnchor>()
{
    static const auto all = casesInDeclarationOrder<CanvasAnchor, anchorRawValues.size()>();
    return all;
}

template <>
std::optional<CanvasAnchor> enumFromRawValue<CanvasAnchor>(const QString& raw)
{
    return enumMatchingRawValue(enumAllCases<CanvasAnchor>(), raw);
}

// Both unit tables have two rows, so a third unit needs a new string and a larger array size
// together; otherwise its index would lie outside the table.
QString rawValue(ResolutionUnit unit) { return QString::fromLatin1(resolutionUnitRawValues[size_t(unit)]); }

template <>
const std::vector<ResolutionUnit>& enumAllCases<ResolutionUnit>()
{
    static const auto all = casesInDeclarationOrder<ResolutionUnit, resolutionUnitRawValues.size()>();
    return all;
}

template <>
std::optional<ResolutionUnit> enumFromRawValue<ResolutionUnit>(const QString& raw)
{
    return enumMatchingRawValue(enumAllCases<ResolutionUnit>(), raw);
}

QString rawValue(PrintUnit unit) { return QString::fromLatin1(printUnitRawValues[size_t(unit)]); }

template <>
const std::vector<PrintUnit>& enumAllCases<PrintUnit>()
{
    static const auto all = casesInDeclarationOrder<PrintUnit, printUnitRawValues.size()>();
    return all;
}

template <>
std::optional<PrintUnit> enumFromRawValue<PrintUnit>(const QString& raw)
{
    // "centimeters" is found at index 1; an abbreviation such as "cm" matches no row and gives
    // nothing.
    return enumMatchingRawValue(enumAllCases<PrintUnit>(), raw);
}
