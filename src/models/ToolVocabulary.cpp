/*
 * Gives the drawing tools, canvas shapes, shape modes and text alignments their stored names, and
 * answers how each tool behaves. Tool texts come from one table indexed by tool, while the smaller
 * enumerations use switches. The yes-or-no functions sort tools by gesture and by the controls
 * they use, so callers can ask about behaviour instead of listing tools. Parsing a tool searches
 * every declared tool, but the list offered for display is a shorter one in its own order.
 */
#include "models/ToolVocabulary.h"

#include <array>

namespace {

// One row of toolInfos. The raw value is an identifier and often differs from the title: "brush"
// is shown as "Paintbrush" and "hand" as "Pan".
struct ToolInfo {
    const char* rawValue;
    const char* title;
    const char* symbolName;
    const char* helpDescription;
};

// Indexed by the declaration order of PaintTool.
constexpr std::array<ToolInfo, 21> toolInfos{{
    {"select", "Rectangle Select", "selection.pin.in.out", "Defines a rectangular or square selection region."},
    {"lassoSelect", "Lasso Select", "lasso", "Defines a freeform selection region using its drawn bounds in this demo."},
    {"ellipseSelect", "Ellipse Select", "circle.dashed",
     "Defines an elliptical or circular selection region using its drawn bounds in this demo."},
    {"magicWand", "Magic Wand", "wand.and.stars", "Selects visible pixels around the clicked color on the active layer."},
    {"moveSelectedPixels", "Move Selected Pixels", "cursorarrow.motionlines",
     "Moves or resizes the pixels inside the current selection."},
    {"moveSelection", "Move Selection", "cursorarrow", "Moves or resizes only the selection outline."},
    {"zoom", "Zoom", "magnifyingglass", "Click or drag on the canvas to zoom around that area."},
    {"hand", "Pan", "hand.draw", "Drag to scroll around the image."},
    {"fill", "Paint Bucket", "drop.fill", "Fills the active canvas area with the primary color."},
    {"gradient", "Gradient", "square.fill.on.square.fill", "Draws a primary-to-secondary color gradient."},
    {"brush", "Paintbrush", "paintbrush", "Paints soft raster strokes on the active layer."},
    {"eraser", "Eraser", "eraser", "Erases by painting transparent pixels on the active layer."},
    {"pencil", "Pencil", "pencil", "Draws crisp pixel strokes on the active layer."},
    {"colorPicker", "Color Picker", "eyedropper", "Picks a color from the active layer as the primary color."},
    {"cloneStamp", "Clone Stamp", "rectangle.on.rectangle",
     "Paints by stamping sampled pixels; currently paints with the active color."},
    {"recolor", "Recolor", "paintpalette", "Replaces color by painting with the active color in this demo."},
    {"text", "Text", "textformat", "Prepares text placement on the active layer."},
    {"line", "Line/Curve", "line.diagonal", "Draws straight lines on the active layer."},
    {"shapes", "Shapes", "square.on.circle", "Draws a selected predefined shape with fill, outline, or both."},
    {"rectangle", "Rectangle", "rectangle", "Legacy rectangle outline tool."},
    {"ellipse", "Ellipse", "circle", "Legacy ellipse outline tool."},
}};

// An unchecked index: rows and enumerators must stay in step. A row inserted at the wrong place
// would give every tool from there to the next matching position another tool's texts.
const ToolInfo& info(PaintTool tool) { return toolInfos[size_t(tool)]; }

}

// Raw values and symbol names are plain ASCII identifiers, so Latin-1 is enough for them; the
// title and help text are read as UTF-8 and may hold other characters.
QString rawValue(PaintTool tool) { return QString::fromLatin1(info(tool).rawValue); }
QString title(PaintTool tool) { return QString::fromUtf8(info(tool).title); }
QString symbolName(PaintTool tool) { return QString::fromLatin1(info(tool).symbolName); }
QString helpDescription(PaintTool tool) { return QString::fromUtf8(info(tool).helpDescription); }

// Tools that paint along the whole path of the drag. No tool is both in this group and in
// drawsFromEndpoints, and eleven of the 21, such as zoom, text and the selection tools, are in
// neither.
bool drawsContinuousStroke(PaintTool tool)
{
    switch (tool) {
    case PaintTool::paintbrush:
    case PaintTool::eraser:
    case PaintTool::pencil:
    case PaintTool::cloneStamp:
    case PaintTool::recolor:
        return true;
    // A newly declared tool lands here and answers false without a compiler warning, so each of
    // these functions needs a look when a tool is added.
    default:
        return false;
    }
}

// Tools whose result is set by where the drag starts and ends. The next two functions split these
// five between them: three can constrain the aspect ratio and two can snap the angle.
bool drawsFromEndpoints(PaintTool tool)
{
    switch (tool) {
    case PaintTool::gradient:
    case PaintTool::lineCurve:
    case PaintTool::shapes:
    case PaintTool::rectangle:
    case PaintTool::ellipse:
        return true;
    default:
        return false;
    }
}

// Covers the tools that fill a box between the two endpoints, where equal sides make sense.
bool constrainsEndpointAspectRatio(PaintTool tool)
{
    return tool == PaintTool::shapes || tool == PaintTool::rectangle || tool == PaintTool::ellipse;
}

// Covers the tools whose endpoints define a direction rather than a box.
bool snapsEndpointAngle(PaintTool tool) { return tool == PaintTool::gradient || tool == PaintTool::lineCurve; }

// Only the three tools that draw an outline. The magic wand also selects, but by color, so it is
// left to usesSelectionGesture.
bool createsSelectionRegion(PaintTool tool)
{
    return tool == PaintTool::rectangleSelect || tool == PaintTool::lassoSelect || tool == PaintTool::ellipseSelect;
}

// A superset of createsSelectionRegion: its three tools plus the magic wand and the two move
// tools, six in all.
bool usesSelectionGesture(PaintTool tool)
{
    return createsSelectionRegion(tool) || tool == PaintTool::magicWand || tool == PaintTool::moveSelectedPixels
        || tool == PaintTool::moveSelection;
}

// Cuts across the stroke groups: the eraser and pencil draw continuously, the line tool from
// endpoints. The paintbrush, clone stamp and recolor tools answer false.
bool usesHardnessControl(PaintTool tool)
{
    return tool == PaintTool::eraser || tool == PaintTool::pencil || tool == PaintTool::lineCurve;
}

// All 21 tools in declaration order, including the two legacy ones. It is separate from
// enumAllCases, which leaves those out.
const std::vector<PaintTool>& allDeclaredPaintTools()
{
    static const std::vector<PaintTool> tools = [] {
        std::vector<PaintTool> all;
        for (size_t i = 0; i < toolInfos.size(); ++i)
            all.push_back(PaintTool(i));
        return all;
    }();
    return tools;
}

template <>
std::optional<PaintTool> enumFromRawValue<PaintTool>(const QString& raw)
{
    // Searches the declared tools rather than the palette, so the legacy "rectangle" and "ellipse"
    // still parse although the palette does not offer them.
    return enumMatchingRawValue(allDeclaredPaintTools(), raw);
}

template <>
const std::vector<PaintTool>& enumAllCases<PaintTool>()
{
    // The two-column tool palette read row by row; the legacy tools are not offered.
    static const std::vector<PaintTool> palette{
        PaintTool::rectangleSelect, PaintTool::moveSelectedPixels,
        PaintTool::lassoSelect, PaintTool::moveSelection,
        PaintTool::ellipseSelect, PaintTool::zoom,
        PaintTool::magicWand, PaintTool::pan,
        PaintTool::paintBucket, PaintTool::gradient,
        PaintTool::paintbrush, PaintTool::eraser,
        PaintTool::pencil, PaintTool::colorPicker,
        PaintTool::cloneStamp, PaintTool::recolor,
        PaintTool::text, PaintTool::lineCurve,
        PaintTool::shapes,
    };
    // 19 of the 21 tools. The position in this list is a palette position, so it must not be used
    // as an index into toolInfos.
    return palette;
}

// "rectangle" and "ellipse" are raw values of tools too; the type asked for in enumFromRawValue
// decides which is meant.
QString rawValue(CanvasShape shape)
{
    switch (shape) {
    case CanvasShape::rectangle: return QStringLiteral("rectangle");
    case CanvasShape::roundedRectangle: return QStringLiteral("roundedRectangle");
    case CanvasShape::ellipse: return QStringLiteral("ellipse");
    case CanvasShape::diamond: return QStringLiteral("diamond");
    case CanvasShape::trapezoid: return QStringLiteral("trapezoid");
    case CanvasShape::parallelogram: return QStringLiteral("parallelogram");
    case CanvasShape::triangle: return QStringLiteral("triangle");
    case CanvasShape::rightTriangle: return QStringLiteral("rightTriangle");
    }
    // The switch has no default, so compilers can warn about a shape without a case. This line
    // only serves values outside the enumeration.
    return {};
}

template <>
const std::vector<CanvasShape>& enumAllCases<CanvasShape>()
{
    // Written out by hand, so a new shape must be added here too; parsing searches this list and
    // would not find it otherwise.
    static const std::vector<CanvasShape> all{
        CanvasShape::rectangle, CanvasShape::roundedRectangle, CanvasShape::ellipse, CanvasShape::diamond,
        CanvasShape::trapezoid, CanvasShape::parallelogram, CanvasShape::triangle, CanvasShape::rightTriangle,
    };
    return all;
}

template <>
std::optional<CanvasShape> enumFromRawValue<CanvasShape>(const QString& raw)
{
    return enumMatchingRawValue(enumAllCases<CanvasShape>(), raw);
}

QString rawValue(ShapeDrawingMode mode)
{
    switch (mode) {
    case ShapeDrawingMode::fill: return QStringLiteral("fill");
    case ShapeDrawingMode::outline: return QStringLiteral("outline");
    case ShapeDrawingMode::fillAndOutline: return QStringLiteral("fillAndOutline");
    }
    return {};
}

// Each test excludes the one mode that lacks the part, so fillAndOutline passes both, fill only
// this one and outline only the next. Any further mode would count as having both parts until
// these tests are changed.
bool includesFill(ShapeDrawingMode mode) { return mode != ShapeDrawingMode::outline; }
bool includesOutline(ShapeDrawingMode mode) { return mode != ShapeDrawingMode::fill; }

template <>
const std::vector<ShapeDrawingMode>& enumAllCases<ShapeDrawingMode>()
{
    static const std::vector<ShapeDrawingMode> all{
        ShapeDrawingMode::fill, ShapeDrawingMode::outline, ShapeDrawingMode::fillAndOutline};
    return all;
}

template <>
std::optional<ShapeDrawingMode> enumFromRawValue<ShapeDrawingMode>(const QString& raw)
{
    // Matches against the three modes listed above; other text gives nothing rather than a default
    // mode.
    return enumMatchingRawValue(enumAllCases<ShapeDrawingMode>(), raw);
}

QString rawValue(CanvasTextAlignment alignment)
{
    switch (alignment) {
    case CanvasTextAlignment::left: return QStringLiteral("left");
    case CanvasTextAlignment::center: return QStringLiteral("center");
    case CanvasTextAlignment::right: return QStringLiteral("right");
    }
    return {};
}

template <>
const std::vector<CanvasTextAlignment>& enumAllCases<CanvasTextAlignment>()
{
    // Also the set that parsing accepts, so an alignment missing here could be written as text but
    // not read back.
    static const std::vector<CanvasTextAlignment> all{
        CanvasTextAlignment::left, CanvasTextAlignment::center, CanvasTextAlignment::right};
    return all;
}

template <>
std::optional<CanvasTextAlignment> enumFromRawValue<CanvasTextAlignment>(const QString& raw)
{
    return enumMatchingRawValue(enumAllCases<CanvasTextAlignment>(), raw);
}
