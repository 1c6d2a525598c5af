/*
 * Builds one hidden box of controls per tool group and shows the one that matches the store's
 * selected tool. Data runs in a circle: a user's change goes straight to a ProjectStore setter,
 * and the store's change signals call the show functions, which read the settings back into the
 * widgets. Showing a value must not write it back, so sliders are set with their signals blocked
 * and menus write only on a user's choice. The constructor has to build every group before the
 * first show call, because the show functions use the control pointers and map entries without
 * testing them.
 */
#include "views/editor/QuickToolbarToolOptions.h"

#include "stores/ProjectStore.h"
#include "views/widgets/HoverTooltip.h"
#include "views/editor/RefreshingFontFamilyPicker.h"
#include "views/widgets/SymbolIcons.h"
#include "views/editor/TextAlignmentToolbarButton.h"
#include "views/editor/TextStyleToolbarButton.h"
#include "views/editor/ToolbarDivider.h"
#include "views/widgets/ViewText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// One row of a fixed menu. The value is an enum case as an int; it becomes the item's data, and
// the menu's handler casts it back to the enum when the row is chosen.
struct MenuRow {
    int value;
    const char* title;
    const char* symbolName;
};

// The order here is the order in the menu. Rows are found by value and not by position, so moving
// a row does not change what is stored. A shape without a row would leave the picker with nothing
// selected.
const MenuRow shapeRows[] = {
    {int(CanvasShape::rectangle), "Rectangle", "rectangle"},
    {int(CanvasShape::roundedRectangle), "Rounded Rectangle", "capsule"},
    {int(CanvasShape::ellipse), "Ellipse", "circle"},
    {int(CanvasShape::diamond), "Diamond", "diamond"},
    {int(CanvasShape::trapezoid), "Trapezoid", "square.on.square"},
    {int(CanvasShape::parallelogram), "Parallelogram", "skew"},
    {int(CanvasShape::triangle), "Triangle", "triangle"},
    {int(CanvasShape::rightTriangle), "Right Triangle", "triangle"},
};

const MenuRow styleRows[] = {
    {int(ShapeDrawingMode::fill), "Fill", "square.fill"},
    {int(ShapeDrawingMode::outline), "Outline", "square"},
    {int(ShapeDrawingMode::fillAndOutline), "Fill + Outline", "square.fill.on.square"},
};

// Installs the row as the widget's own layout, so the widget must not have one yet. The margins
// are zeroed because these rows are nested, and each level would otherwise add the style's default
// margins.
QHBoxLayout* rowOf(QWidget* widget, int spacing)
{
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QColor secondaryColour(const QWidget& widget)
{
    return widget.palette().color(QPalette::PlaceholderText);
}

QLabel* secondarySymbol(QWidget* parent, const char* symbolName)
{
    auto* label = new QLabel(parent);
    const int side = 14;
    label->setPixmap(SymbolIcons::icon(QString::fromLatin1(symbolName), secondaryColour(*parent)).pixmap(side, side));
    label->setFixedSize(side, side);
    return label;
}

// Uses the palette role rather than a fixed colour, so the text follows later palette changes.
QLabel* captionLabel(QWidget* parent, const QString& text)
{
    QLabel* label = ViewText::plainLabel(text, parent, QuickToolbarToolOptions::captionPixelSize);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The slider position that shows a stored value: its whole part, kept within the slider's range.
int sliderPosition(double value, const QSlider& slider)
{
    // NaN and the infinities have no whole part to show. NaN would also pass through the clamp
    // below, and converting it to int is undefined.
    if (!std::isfinite(value))
        return slider.minimum();
    // The clamp is done in double, before the conversion, because a double outside int's range
    // cannot be converted. On the 1 to 512 size slider 700.9 lands on 512, and 0.4 truncates to 0
    // and is then raised to 1.
    const double whole = std::trunc(value);
    return int(std::clamp(whole, double(slider.minimum()), double(slider.maximum())));
}

// The label shows the stored value even where the slider cannot reach it: a brush size of 600 puts
// the slider at 512 and the label at "600 px".
void showValue(QSlider* slider, QLabel* label, double value, const QString& unit)
{
    // Without the block, setValue would emit valueChanged and the connected handler would write
    // the rounded, clamped position over the stored value, turning 12.7 into 12.
    const QSignalBlocker quiet(slider);
    slider->setValue(sliderPosition(value, *slider));
    label->setText(QuickToolbarToolOptions::wholeNumberText(value) + unit);
}

// Selects the row whose value is exactly `value`; with none, the menu shows the value itself
// without a row for it.
void showMenuValue(QComboBox* menu, double value)
{
    for (int index = 0; index < menu->count(); ++index)
        if (menu->itemData(index).toDouble() == value) {
            menu->setCurrentIndex(index);
            return;
        }
    // The font size menu has no row for 15, for example, so a stored 15 clears the selection and
    // the closed menu reads "15 px". Changing the index from code does not emit activated, so the
    // stored value stays as it is.
    menu->setPlaceholderText(QuickToolbarToolOptions::wholeNumberText(value) + QStringLiteral(" px"));
    menu->setCurrentIndex(-1);
}

void selectRowWithValue(QComboBox* menu, int value)
{
    // findData gives -1 when no row holds the value, and that index clears the selection.
    menu->setCurrentIndex(menu->findData(value));
}

}

QuickToolbarToolOptions::QuickToolbarToolOptions(ProjectStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    // Comes before the build calls, since addGroup casts this widget's layout to a QHBoxLayout and
    // adds its box there.
    rowOf(this, 0);
    // The build order is the order of the boxes in the row.
    buildShapeOptions();
    buildBrushSize();
    buildMatch(Group::magicWandMatch);
    buildMatch(Group::paintBucketMatch);
    buildTextFormatting();

    // The handlers take no arguments and read the store again, so several signals with different
    // meanings can share one of them.
    connect(&store_, &ProjectStore::selectedToolChanged, this, &QuickToolbarToolOptions::showGroup);
    for (auto signal : {&ProjectStore::selectedShapeChanged, &ProjectStore::shapeDrawingModeChanged,
                        &ProjectStore::shapeOutlineWidthChanged})
        connect(&store_, signal, this, &QuickToolbarToolOptions::showShapeOptions);
    for (auto signal : {&ProjectStore::brushSizeChanged, &ProjectStore::pencilHardnessChanged,
                        &ProjectStore::magicWandMatchPercentageChanged,
                        &ProjectStore::paintBucketMatchPercentageChanged})
        connect(&store_, signal, this, &QuickToolbarToolOptions::showSliders);
    for (auto signal : {&ProjectStore::textFontFamilyChanged, &ProjectStore::textFontSizeChanged,
                        &ProjectStore::textAlignmentChanged, &ProjectStore::textBoldChanged,
                        &ProjectStore::textItalicChanged, &ProjectStore::textUnderlineChanged,
                        &ProjectStore::textStrikethroughChanged})
        connect(&store_, signal, this, &QuickToolbarToolOptions::showTextFormatting);
    // The signals report only later changes, so the first values are read here, once every control
    // exists.
    showShapeOptions();
    showSliders();
    showTextFormatting();
    showGroup();
}

// The first test that matches decides. A tool that matches none gets Group::none, for which
// showGroup hides the whole widget.
QuickToolbarToolOptions::Group QuickToolbarToolOptions::groupFor(PaintTool tool)
{
    if (tool == PaintTool::shapes)
        return Group::shapeOptions;
    if (drawsContinuousStroke(tool) || drawsFromEndpoints(tool))
        return Group::brushSize;
    if (tool == PaintTool::magicWand)
        return Group::magicWandMatch;
    if (tool == PaintTool::paintBucket)
        return Group::paintBucketMatch;
    if (tool == PaintTool::text)
        return Group::textFormatting;
    return Group::none;
}

QString QuickToolbarToolOptions::groupTitle(Group group)
{
    // There is no default label, so a compiler can warn here when a new Group case is left out.
    // Group::none leaves the switch and gets the empty string.
    switch (group) {
    case Group::shapeOptions:
        return QStringLiteral("Shape Options");
    case Group::brushSize:
        return QStringLiteral("Brush Size");
    case Group::magicWandMatch:
        return QStringLiteral("Magic Wand Match");
    case Group::paintBucketMatch:
        return QStringLiteral("Paint Bucket Match");
    case Group::textFormatting:
        return QStringLiteral("Text Formatting");
    case Group::none:
        break;
    }
    return {};
}

QString QuickToolbarToolOptions::groupHelpDescription(Group group)
{
    // Kept in step with groupTitle: addGroup joins the two texts in one tooltip.
    switch (group) {
    case Group::shapeOptions:
        return QStringLiteral("Choose the shape, its fill and outline style, and the outline width.");
    case Group::brushSize:
        return QStringLiteral("Sets the active raster stroke width.");
    case Group::magicWandMatch:
        return QStringLiteral("Controls how similar clicked pixels must be to join the selection.");
    case Group::paintBucketMatch:
        return QStringLiteral("Controls how similar clicked pixels must be to receive the fill.");
    case Group::textFormatting:
        return QStringLiteral("Selects the font, size, style, and alignment used when rasterizing text.");
    case Group::none:
        break;
    }
    return {};
}

// 12.9 gives "12" and -0.5 gives "0". The size limit also keeps the conversion to qint64 within
// its range.
QString QuickToolbarToolOptions::wholeNumberText(double value)
{
    // Settings are expected to be finite; anything else (or a number no label could hold)
    // shows as a dash rather than as a made-up number.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return QStringLiteral("–");
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Its order is the menu's order, and showMenuValue compares a stored size with these
// numbers exactly.
const std::vector<double>& QuickToolbarToolOptions::fontSizes()
{
    static const std::vector<double> sizes{6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 64, 72, 96, 128, 144};
    return sizes;
}

// Null for Group::none, which has no box. The lookup uses find because operator[] would insert an
// empty entry and cannot be used in a const method.
QWidget* QuickToolbarToolOptions::groupStack(Group group) const
{
    const auto found = stacks_.find(group);
    return found == stacks_.end() ? nullptr : found->second;
}

// The key is the button's short label, such as "B" for bold. An unknown label gives null.
TextStyleToolbarButton* QuickToolbarToolOptions::styleButton(const QString& label) const
{
    const auto found = styleButtons_.find(label);
    return found == styleButtons_.end() ? nullptr : found->second;
}

TextAlignmentToolbarButton* QuickToolbarToolOptions::alignmentButton(CanvasTextAlignment alignment) const
{
    const auto found = alignmentButtons_.find(alignment);
    return found == alignmentButtons_.end() ? nullptr : found->second;
}

// Returns the inner stack, whose row layout addMenu and addSlider append to. The box belongs to
// this widget and the stack to the box, so Qt's parent ownership frees both and the maps hold
// plain pointers.
QWidget* QuickToolbarToolOptions::addGroup(Group group)
{
    // The divider and the controls sit in the bar's own row, at the bar's spacing.
    auto* box = new QWidget(this);
    QHBoxLayout* row = rowOf(box, 5);
    row->addWidget(new ToolbarDivider(box), 0, Qt::AlignVCenter);
    // A widget of its own, so that the tooltip covers the controls without the divider.
    auto* stack = new QWidget(box);
    rowOf(stack, 6);
    // Resting anywhere on the group's controls explains the group.
    HoverTooltip::install(stack, groupTitle(group), groupHelpDescription(group), HoverTooltipPlacement::below);
    row->addWidget(stack, 0, Qt::AlignVCenter);
    static_cast<QHBoxLayout*>(layout())->addWidget(box, 0, Qt::AlignVCenter);
    // Hidden until showGroup picks a group. A hidden box takes no room in the row, so the groups
    // can sit side by side in one layout.
    box->hide();
    groups_[group] = box;
    stacks_[group] = stack;
    return stack;
}

// Makes an empty menu at the end of the stack's row. The caller adds the items and then calls
// fitMenuToItems, since the needed width is not known before that.
QComboBox* QuickToolbarToolOptions::addMenu(QWidget* stack, const QString& label, int width, const QString& helpTag)
{
    auto* menu = new QComboBox(stack);
    menu->setFixedWidth(width);
    // A click on the menu leaves the keyboard focus where it was, for instance in a text field
    // being edited.
    menu->setFocusPolicy(Qt::NoFocus);
    menu->setAccessibleName(label);
    menu->setToolTip(ViewText::plainToolTip(helpTag));
    stack->layout()->addWidget(menu);
    return menu;
}

// Must run after the last item is added, because both widths are measured from the items present
// at the call.
void QuickToolbarToolOptions::fitMenuToItems(QComboBox* menu, int width)
{
    // The menu keeps its designed width unless an item needs more, in the font and style in use:
    // a title is never cut in the middle.
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // With a designed width of 138, a hint of 120 keeps 138 and a hint of 150 widens the menu to
    // 150.
    menu->setFixedWidth(std::max(width, menu->sizeHint().width()));
    // The open list draws its rows as menu items, with room for a check mark and an icon
    // beside the title: it takes the width its widest row needs, which may be more than the
    // closed menu's, as the style measures a menu item.
    QAbstractItemView* rows = menu->view();
    int widest = 0;
    for (int row = 0; row < menu->count(); ++row) {
        QStyleOptionMenuItem item;
        // Gives the option the list's own palette, state and metrics, so that the style measures
        // the row as it would look there.
        item.initFrom(rows);
        item.menuItemType = QStyleOptionMenuItem::Normal;
        item.text = menu->itemText(row);
        item.icon = menu->itemIcon(row);
        item.maxIconWidth = item.icon.isNull() ? 0 : menu->iconSize().width() + 4;
        item.font = rows->font();
        const QSize text(rows->fontMetrics().horizontalAdvance(item.text), rows->fontMetrics().height());
        // The style adds its own margins and the check mark and icon columns to the bare text
        // size, so the result is wider than the text alone.
        widest = std::max(widest, menu->style()->sizeFromContents(QStyle::CT_MenuItem, &item, text, menu).width());
    }
    // The rows lie inside the list's frame, which counts on both sides. The scroll bar's width is
    // included so that a title still fits when the bar takes room beside it.
    rows->setMinimumWidth(widest + 2 * rows->frameWidth() + rows->verticalScrollBar()->sizeHint().width());
}

// Appends a symbol, a caption, the slider and a value label to the stack's row. The stack must
// already have a layout, and valueLabel must not be null. The label stays empty until showSliders
// first fills it.
QSlider* QuickToolbarToolOptions::addSlider(QWidget* stack, const char* symbolName, const QString& caption,
                                            int minimum, int maximum, int width, QLabel** valueLabel, int valueWidth)
{
    QLayout* row = stack->layout();
    row->addWidget(secondarySymbol(stack, symbolName));
    row->addWidget(captionLabel(stack, caption));
    auto* slider = new QSlider(Qt::Horizontal, stack);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setFixedWidth(width);
    // As with the menus, dragging the slider does not take the keyboard focus.
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setAccessibleName(caption);
    row->addWidget(slider);
    QLabel* value = captionLabel(stack, QString());
    // The fixed width keeps the controls to the right from shifting as the number gains or loses
    // digits.
    value->setFixedWidth(valueWidth);
    value->setAlignment(Qt::AlignCenter);
    row->addWidget(value);
    *valueLabel = value;
    return slider;
}

void QuickToolbarToolOptions::buildShapeOptions()
{
    QWidget* stack = addGroup(Group::shapeOptions);
    shapePicker_ = addMenu(stack, QStringLiteral("Shape"), 138,
                           QStringLiteral("Shape\nSelects the shape to draw. Hold Shift while dragging to constrain "
                                          "it to equal width and height."));
    for (const MenuRow& row : shapeRows)
        shapePicker_->addItem(SymbolIcons::icon(QString::fromLatin1(row.symbolName)), QString::fromUtf8(row.title),
                              row.value);
    fitMenuToItems(shapePicker_, 138);
    // The activated signal comes only from a user's choice, not from setCurrentIndex, so
    // showShapeOptions can select a row without writing to the store.
    connect(shapePicker_, &QComboBox::activated, this, [this](int index) {
        store_.setSelectedShape(CanvasShape(shapePicker_->itemData(index).toInt()));
    });

    stylePicker_ = addMenu(stack, QStringLiteral("Style"), 126,
                           QStringLiteral("Shape Style\nUses the secondary color for fill and the primary color for "
                                          "the outline."));
    for (const MenuRow& row : styleRows)
        stylePicker_->addItem(SymbolIcons::icon(QString::fromLatin1(row.symbolName)), QString::fromUtf8(row.title),
                              row.value);
    fitMenuToItems(stylePicker_, 126);
    connect(stylePicker_, &QComboBox::activated, this, [this](int index) {
        store_.setShapeDrawingMode(ShapeDrawingMode(stylePicker_->itemData(index).toInt()));
    });

    outlineWidthPicker_ = addMenu(stack, QStringLiteral("Outline Width"), 68,
                                  QStringLiteral("Outline Width\nSets the shape outline width in pixels."));
    // The store supplies the widths. Each is kept as a double in the item's data, so the handler
    // writes back the full number and not the truncated text.
    for (double width : ProjectStore::availableShapeOutlineWidths())
        outlineWidthPicker_->addItem(wholeNumberText(width) + QStringLiteral(" px"), width);
    fitMenuToItems(outlineWidthPicker_, 68);
    connect(outlineWidthPicker_, &QComboBox::activated, this, [this](int index) {
        store_.setShapeOutlineWidth(outlineWidthPicker_->itemData(index).toDouble());
    });
}

void QuickToolbarToolOptions::buildBrushSize()
{
    QWidget* stack = addGroup(Group::brushSize);
    sizeSlider_ = addSlider(stack, "circle.dotted", QStringLiteral("Size"), 1, 512, 120, &sizeValue_, 40);
    // Connected after addSlider has set the range. Raising the minimum to 1 moves a new slider off
    // 0 and emits valueChanged, which would otherwise overwrite the stored brush size during
    // construction.
    connect(sizeSlider_, &QSlider::valueChanged, this, [this](int value) { store_.setBrushSize(value); });

    // Only the tools with a hardness show these.
    hardnessControls_ = new QWidget(stack);
    // A nested row with its own divider, so that showGroup can hide the divider, slider and labels
    // with one call. It needs its layout now, because addSlider uses it as a stack below.
    rowOf(hardnessControls_, 6)->addWidget(new ToolbarDivider(hardnessControls_), 0, Qt::AlignVCenter);
    hardnessSlider_ = addSlider(hardnessControls_, "circle.lefthalf.filled", QStringLiteral("Hardness"), 0, 100, 120,
                                &hardnessValue_, 36);
    connect(hardnessSlider_, &QSlider::valueChanged, this, [this](int value) { store_.setPencilHardness(value); });
    stack->layout()->addWidget(hardnessControls_);
}

// Called once for each of the two match groups. Any group other than magicWandMatch is treated as
// the paint bucket, so a third match group would need its own branch.
void QuickToolbarToolOptions::buildMatch(Group group)
{
    QWidget* stack = addGroup(group);
    const bool wand = group == Group::magicWandMatch;
    // Filled in by addSlider and then kept in the member that belongs to the group, where
    // showSliders finds it.
    QLabel* value = nullptr;
    QSlider* slider = addSlider(stack, wand ? "wand.and.stars" : "drop.fill", QStringLiteral("Match"), 0, 100, 130,
                                &value, 34);
    if (wand) {
        magicWandSlider_ = slider;
        magicWandValue_ = value;
        connect(slider, &QSlider::valueChanged, this, [this](int v) { store_.setMagicWandMatchPercentage(v); });
    } else {
        paintBucketSlider_ = slider;
        paintBucketValue_ = value;
        connect(slider, &QSlider::valueChanged, this, [this](int v) { store_.setPaintBucketMatchPercentage(v); });
    }
}

void QuickToolbarToolOptions::buildTextFormatting()
{
    QWidget* stack = addGroup(Group::textFormatting);
    QLayout* row = stack->layout();
    row->addWidget(secondarySymbol(stack, "textformat"));

    fontPicker_ = new RefreshingFontFamilyPicker(stack);
    fontPicker_->setFocusPolicy(Qt::NoFocus);
    fontPicker_->setAccessibleName(QStringLiteral("Font"));
    fontPicker_->setToolTip(ViewText::plainToolTip(QStringLiteral("Font\nSelects the font family used by the text tool.")));
    connect(fontPicker_, &RefreshingFontFamilyPicker::familyChosen, this,
            [this](const QString& family) { store_.setTextFontFamily(family); });
    row->addWidget(fontPicker_);

    fontSizePicker_ = addMenu(stack, QStringLiteral("Font Size"), 68,
                              QStringLiteral("Font Size\nSelects the text size in pixels."));
    for (double size : fontSizes())
        fontSizePicker_->addItem(wholeNumberText(size) + QStringLiteral(" px"), size);
    fitMenuToItems(fontSizePicker_, 68);
    connect(fontSizePicker_, &QComboBox::activated, this, [this](int index) {
        store_.setTextFontSize(fontSizePicker_->itemData(index).toDouble());
    });

    // The base for the italic, underline and strikethrough letters, which copy it and add one
    // attribute each, so every button previews its own style.
    const QFont letter = ViewText::font(font(), 13);
    QFont bold = ViewText::font(font(), 13, QFont::Bold);
    QFont italic = letter;
    italic.setItalic(true);
    QFont underline = letter;
    underline.setUnderline(true);
    QFont strikethrough = letter;
    strikethrough.setStrikeOut(true);
    // One row for each style button. The write member points to the store's setter, which lets a
    // single loop connect four different setters.
    struct StyleToggle {
        const char* label;
        QFont font;
        const char* title;
        const char* help;
        void (ProjectStore::*write)(bool);
    };
    const StyleToggle toggles[] = {
        {"B", bold, "Bold", "Toggles bold text.", &ProjectStore::setTextBold},
        {"I", italic, "Italic", "Toggles italic text.", &ProjectStore::setTextItalic},
        {"U", underline, "Underline", "Toggles underlined text.", &ProjectStore::setTextUnderline},
        {"S", strikethrough, "Strikethrough", "Toggles strikethrough text.", &ProjectStore::setTextStrikethrough},
    };
    for (const StyleToggle& toggle : toggles) {
        auto* button = new TextStyleToolbarButton(QString::fromLatin1(toggle.label), toggle.font,
                                                  QString::fromLatin1(toggle.title), QString::fromLatin1(toggle.help),
                                                  stack);
        // The handler copies the setter pointer and the store's address, because the toggles array
        // is gone once this function returns.
        connect(button, &TextStyleToolbarButton::toggled, this,
                [store = &store_, write = toggle.write](bool requested) { (store->*write)(requested); });
        row->addWidget(button);
        // showTextFormatting looks these keys up with at(), which throws when one is missing, so
        // the labels in the table and the keys used there must stay the same.
        styleButtons_[button->label()] = button;
    }

    row->addWidget(new ToolbarDivider(stack));
    // One button per alignment, in the order the enum helper lists them, so a new case gets its
    // button without a change here.
    for (CanvasTextAlignment alignment : enumAllCases<CanvasTextAlignment>()) {
        auto* button = new TextAlignmentToolbarButton(alignment, stack);
        connect(button, &TextAlignmentToolbarButton::chosen, this,
                [this](CanvasTextAlignment chosen) { store_.setTextAlignment(chosen); });
        row->addWidget(button);
        alignmentButtons_[alignment] = button;
    }
}

// Runs at construction and on each tool change. It visits every box, so the group shown before is
// hidden without being remembered.
void QuickToolbarToolOptions::showGroup()
{
    const PaintTool tool = store_.selectedTool();
    shown_ = groupFor(tool);
    for (const auto& [group, box] : groups_)
        box->setVisible(group == shown_);
    // Set for every tool, though it has a visible effect only while the brush group's box is
    // shown.
    hardnessControls_->setVisible(usesHardnessControl(tool));
    // Hiding the whole widget removes its space from the surrounding row when the tool has no
    // options.
    setVisible(shown_ != Group::none);
}

void QuickToolbarToolOptions::showShapeOptions()
{
    selectRowWithValue(shapePicker_, int(store_.selectedShape()));
    selectRowWithValue(stylePicker_, int(store_.shapeDrawingMode()));
    showMenuValue(outlineWidthPicker_, store_.shapeOutlineWidth());
    // With a drawing mode that has no outline the menu is greyed out but still shows the stored
    // width, which applies again when an outline mode is chosen.
    outlineWidthPicker_->setEnabled(includesOutline(store_.shapeDrawingMode()));
}

// Sets all four sliders whichever setting changed. A user's drag also ends up here through the
// store's signal; the blocked signals in showValue stop the circle at this point.
void QuickToolbarToolOptions::showSliders()
{
    showValue(sizeSlider_, sizeValue_, store_.brushSize(), QStringLiteral(" px"));
    showValue(hardnessSlider_, hardnessValue_, store_.pencilHardness(), QStringLiteral("%"));
    showValue(magicWandSlider_, magicWandValue_, store_.magicWandMatchPercentage(), QStringLiteral("%"));
    showValue(paintBucketSlider_, paintBucketValue_, store_.paintBucketMatchPercentage(), QStringLiteral("%"));
}

// Runs for a change to any text setting and once from the constructor, after buildTextFormatting
// has filled both button maps.
void QuickToolbarToolOptions::showTextFormatting()
{
    fontPicker_->setSelection(store_.textFontFamily());
    showMenuValue(fontSizePicker_, store_.textFontSize());
    styleButtons_.at(QStringLiteral("B"))->setActive(store_.textBold());
    styleButtons_.at(QStringLiteral("I"))->setActive(store_.textItalic());
    styleButtons_.at(QStringLiteral("U"))->setActive(store_.textUnderline());
    styleButtons_.at(QStringLiteral("S"))->setActive(store_.textStrikethrough());
    // Each button is given the store's current alignment rather than a yes or no, so the one
    // chosen before is updated along with the new one.
    for (const auto& [alignment, button] : alignmentButtons_)
        button->showSelection(store_.textAlignment());
}
