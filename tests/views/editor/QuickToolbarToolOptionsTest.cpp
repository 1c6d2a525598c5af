/*
 * Drives the tool options of a live QuickToolbarView through a ProjectStore and checks both
 * directions of the link between them. A test selects a tool in the store so that its group of
 * controls appears, then either writes a store value and reads the widget, or sends keys and
 * clicks to the widget and reads the store. The slider tests share one table of accessors, so the
 * four sliders are held to the same rules. The menu tests also measure whether titles fit, closed
 * through the style's geometry and open by recording the text each row paints. The popup test
 * changes the application font, so it builds its own store and toolbar for each font instead of
 * using the fixture.
 */
#include "stores/ProjectStore.h"
#include "support/FontFamilyNames.h"
#include "views/widgets/HoverTooltip.h"
#include "views/editor/QuickToolbarToolOptions.h"
#include "views/editor/QuickToolbarView.h"
#include "views/editor/RefreshingFontFamilyPicker.h"
#include "views/editor/TextAlignmentToolbarButton.h"
#include "views/editor/TextStyleToolbarButton.h"
#include "views/editor/ToolbarIconButton.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Group = QuickToolbarToolOptions::Group;

class ToolOptionsTest : public ::testing::Test {
protected:
    // Declaration order is part of the setup: the bar is built on the store and the options
    // reference is taken from the bar, so each member needs the one before it. Destruction runs
    // the other way, and the store outlives the bar.
    ProjectStore store{false};
    QuickToolbarView bar{store, {}};
    // Bound while the fixture is constructed, before SetUp runs, so toolOptions() has to return a
    // widget as soon as the bar exists.
    QuickToolbarToolOptions& options = *bar.toolOptions();

    // The bar is sized and shown before each test body, because several tests read positions and
    // widths that come from the laid-out toolbar.
    void SetUp() override
    {
        bar.resize(1400, QuickToolbarView::barHeight);
        bar.show();
    }

    // Asks about visibility relative to the bar: a control counts as shown only if neither it nor
    // a parent below the bar is hidden. A slider inside a hidden group therefore reports false
    // even though it was never hidden itself.
    bool shows(QWidget* control) const { return control->isVisibleTo(&bar); }
};

// Goes through the tools on one store and one bar, so each step also checks that the group of the
// previous tool has gone.
TEST_F(ToolOptionsTest, EachToolShowsItsOwnGroup)
{
    // Which options each of the 21 tools brings, and whether it has a hardness.
    struct Case {
        PaintTool tool;
        Group group;
        bool hardness;
    };
    const Case cases[] = {
        {PaintTool::rectangleSelect, Group::none, false},    {PaintTool::lassoSelect, Group::none, false},
        {PaintTool::ellipseSelect, Group::none, false},      {PaintTool::magicWand, Group::magicWandMatch, false},
        {PaintTool::moveSelectedPixels, Group::none, false}, {PaintTool::moveSelection, Group::none, false},
        {PaintTool::zoom, Group::none, false},               {PaintTool::pan, Group::none, false},
        {PaintTool::paintBucket, Group::paintBucketMatch, false}, {PaintTool::gradient, Group::brushSize, false},
        {PaintTool::paintbrush, Group::brushSize, false},    {PaintTool::eraser, Group::brushSize, true},
        {PaintTool::pencil, Group::brushSize, true},         {PaintTool::colorPicker, Group::none, false},
        {PaintTool::cloneStamp, Group::brushSize, false},    {PaintTool::recolor, Group::brushSize, false},
        {PaintTool::text, Group::textFormatting, false},     {PaintTool::lineCurve, Group::brushSize, true},
        {PaintTool::shapes, Group::shapeOptions, false},     {PaintTool::rectangle, Group::brushSize, false},
        {PaintTool::ellipse, Group::brushSize, false},
    };
    // Ties the table to the declared tools: adding a tool without a row stops the test here. Only
    // the counts are compared, so each row must name a different tool.
    ASSERT_EQ(std::size(cases), allDeclaredPaintTools().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(title(c.tool).toStdString());
        store.setSelectedTool(c.tool);
        EXPECT_EQ(options.shownGroup(), c.group);
        // For a tool without options the whole options widget is hidden, not just the groups in
        // it.
        EXPECT_EQ(shows(&options), c.group != Group::none);
        for (Group group : {Group::shapeOptions, Group::brushSize, Group::magicWandMatch, Group::paintBucketMatch,
                            Group::textFormatting})
            EXPECT_EQ(shows(options.groupStack(group)), group == c.group);
        // The brush size group looks different from tool to tool: pencil and paintbrush both show
        // it, but only the pencil brings the hardness slider along. The hardness column is read
        // for this group alone.
        if (c.group == Group::brushSize) {
            EXPECT_EQ(shows(options.hardnessSlider()), c.hardness);
        }
    }
}

TEST_F(ToolOptionsTest, TheGroupStandsAfterTheGridButtonWithItsTitleAndHelp)
{
    store.setSelectedTool(PaintTool::pencil);
    QWidget* stack = options.groupStack(Group::brushSize);
    // QRect::right() is the last pixel inside the button, hence the extra 1 in the check below. A
    // button ending at pixel 123 and a stack starting at 145 leave pixels 124 to 144 free, which
    // is 145 - 123 - 1 = 21.
    const int gridRight = bar.button("Toggle Pixel Grid")->geometry().right();
    const int stackLeft = stack->mapTo(&bar, QPoint(0, 0)).x();
    // Spacing, divider (11 points), spacing.
    EXPECT_EQ(stackLeft - gridRight - 1, 5 + 11 + 5);
    // Each group's controls carry the bubble that explains the group.
    struct Tip {
        Group group;
        const char* title;
        const char* description;
    };
    const Tip tips[] = {
        {Group::shapeOptions, "Shape Options", "Choose the shape, its fill and outline style, and the outline width."},
        {Group::brushSize, "Brush Size", "Sets the active raster stroke width."},
        {Group::magicWandMatch, "Magic Wand Match", "Controls how similar clicked pixels must be to join the selection."},
        {Group::paintBucketMatch, "Paint Bucket Match", "Controls how similar clicked pixels must be to receive the fill."},
        {Group::textFormatting, "Text Formatting",
         "Selects the font, size, style, and alignment used when rasterizing text."},
    };
    // The pencil stays selected throughout, so the tooltips of the other groups are read while
    // those groups are hidden. They must be installed without waiting for their tool to be chosen.
    for (const Tip& tip : tips) {
        const HoverTooltip* installed = HoverTooltip::of(options.groupStack(tip.group));
        ASSERT_NE(installed, nullptr) << tip.title;
        EXPECT_EQ(installed->title(), tip.title);
        EXPECT_EQ(installed->description(), tip.description);
        EXPECT_EQ(installed->placement(), HoverTooltipPlacement::below);
    }
    EXPECT_EQ(options.sizeSlider()->width(), 120);
    EXPECT_EQ(options.magicWandSlider()->width(), 130);
}

// One slider with everything needed to test it: the tool that shows it, how to get the slider and
// its label from the options, and the store's getter and setter as member pointers. The getters
// sit in std::function, which calls a member pointer with the options object as its argument.
struct SliderCase {
    const char* name;
    PaintTool tool;
    std::function<QSlider*(QuickToolbarToolOptions&)> slider;
    std::function<QLabel*(QuickToolbarToolOptions&)> label;
    double (ProjectStore::*read)() const;
    void (ProjectStore::*write)(double);
    // The ends of the slider in whole steps. Brush size starts at 1 and the percentages at 0, so
    // the tests take the limits from here instead of assuming zero.
    int minimum;
    int maximum;
    // Appended to the number as it stands, with the space included where the label has one: "41
    // px" but "41%".
    const char* unit;
};

// The tool and the store accessors in a row belong together. Hardness is read and written as the
// pencil's hardness, so that row selects the pencil.
const SliderCase sliderCases[] = {
    {"size", PaintTool::paintbrush, &QuickToolbarToolOptions::sizeSlider, &QuickToolbarToolOptions::sizeValueLabel,
     &ProjectStore::brushSize, &ProjectStore::setBrushSize, 1, 512, " px"},
    {"hardness", PaintTool::pencil, &QuickToolbarToolOptions::hardnessSlider,
     &QuickToolbarToolOptions::hardnessValueLabel, &ProjectStore::pencilHardness, &ProjectStore::setPencilHardness, 0,
     100, "%"},
    {"magic wand match", PaintTool::magicWand, &QuickToolbarToolOptions::magicWandSlider,
     &QuickToolbarToolOptions::magicWandValueLabel, &ProjectStore::magicWandMatchPercentage,
     &ProjectStore::setMagicWandMatchPercentage, 0, 100, "%"},
    {"paint bucket match", PaintTool::paintBucket, &QuickToolbarToolOptions::paintBucketSlider,
     &QuickToolbarToolOptions::paintBucketValueLabel, &ProjectStore::paintBucketMatchPercentage,
     &ProjectStore::setPaintBucketMatchPercentage, 0, 100, "%"},
};

// Uses the keyboard because a key moves the slider by an exact amount, where a drag would depend
// on the pixel width of the groove.
TEST_F(ToolOptionsTest, SlidersWriteWholeStepsWithinTheirRange)
{
    for (const SliderCase& c : sliderCases) {
        SCOPED_TRACE(c.name);
        store.setSelectedTool(c.tool);
        QSlider* slider = c.slider(options);
        QLabel* label = c.label(options);
        ASSERT_TRUE(shows(slider));
        (store.*c.write)(40);

        // The store was set to 40 without touching the slider, so arriving at 41 shows both that
        // the slider had followed the store and that one key press is one whole step.
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_EQ((store.*c.read)(), 41);
        EXPECT_EQ(label->text(), QStringLiteral("41") + c.unit);
        QTest::keyClick(slider, Qt::Key_End);
        EXPECT_EQ((store.*c.read)(), c.maximum);
        // A further step at the end of the range must leave the store at the limit. The same is
        // checked at the lower end after Home.
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_EQ((store.*c.read)(), c.maximum);
        QTest::keyClick(slider, Qt::Key_Home);
        EXPECT_EQ((store.*c.read)(), c.minimum);
        QTest::keyClick(slider, Qt::Key_Left);
        EXPECT_EQ((store.*c.read)(), c.minimum);
        EXPECT_EQ(label->text(), QString::number(c.minimum) + c.unit);
    }
}

// The store may hold fractions, values out of range and even NaN. The slider can only show a whole
// position within its range, and moving it to that position must not overwrite what the store
// holds.
TEST_F(ToolOptionsTest, SlidersShowStoreValuesTruncatedWithoutWritingThemBack)
{
    for (const SliderCase& c : sliderCases) {
        SCOPED_TRACE(c.name);
        store.setSelectedTool(c.tool);
        QSlider* slider = c.slider(options);
        QLabel* label = c.label(options);
        struct Shown {
            double stored;
            // Null where the text depends on the slider's maximum, in which case it is computed
            // from the stored value.
            const char* text;
            int position;
        };
        // For brush size the third row stores 512 + 88 = 600: the label reads "600 px" and the
        // slider stands at 512. For a percentage it is 188, shown as "188%" with the slider at
        // 100. Truncation goes towards zero, so -0.5 reads "0", while the slider rests on its
        // minimum, which is 1 for brush size. NaN has no digits and shows a dash.
        const Shown values[] = {
            {12.9, "12", 12},
            {99.99, "99", 99},
            {c.maximum + 88.0, nullptr, c.maximum}, // past the range: the label tells the truth, the knob stops
            {-0.5, "0", c.minimum},
            {std::numeric_limits<double>::quiet_NaN(), "–", c.minimum},
        };
        for (const Shown& shown : values) {
            (store.*c.write)(shown.stored);
            const QString expected = shown.text ? QString::fromUtf8(shown.text)
                                                : QString::number(qint64(std::trunc(shown.stored)));
            EXPECT_EQ(label->text(), expected + c.unit) << shown.stored;
            EXPECT_EQ(slider->value(), shown.position) << shown.stored;
            // Reading the store back catches a slider that writes its rounded position, such as 12
            // over 12.9. NaN is unequal to itself, so that row needs the separate isnan
            // comparison.
            const double stored = (store.*c.read)();
            EXPECT_TRUE(stored == shown.stored || (std::isnan(stored) && std::isnan(shown.stored)));
        }
    }
}

TEST_F(ToolOptionsTest, ShapeMenusListTheirRowsAndWriteTheChosenOne)
{
    store.setSelectedTool(PaintTool::shapes);
    QComboBox* shape = options.shapePicker();
    const char* const shapeTitles[] = {"Rectangle", "Rounded Rectangle", "Ellipse", "Diamond", "Trapezoid",
                                       "Parallelogram", "Triangle", "Right Triangle"};
    ASSERT_EQ(shape->count(), 8);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(shape->itemText(row), shapeTitles[row]);
    // At least their designed widths, wider where a title needs it.
    EXPECT_GE(shape->width(), 138);
    EXPECT_GE(options.stylePicker()->width(), 126);
    EXPECT_GE(options.outlineWidthPicker()->width(), 68);
    EXPECT_EQ(shape->accessibleName(), "Shape");
    EXPECT_TRUE(shape->toolTip().contains("Hold Shift while dragging"));

    // Triangle is row 6 counted from 0. Down moves to row 7, the right triangle, and two presses
    // of Up go back through row 6 to row 5, the parallelogram. The keys work on the closed menu.
    store.setSelectedShape(CanvasShape::triangle);
    EXPECT_EQ(shape->currentText(), "Triangle");
    QTest::keyClick(shape, Qt::Key_Down);
    EXPECT_EQ(store.selectedShape(), CanvasShape::rightTriangle);
    QTest::keyClick(shape, Qt::Key_Up);
    QTest::keyClick(shape, Qt::Key_Up);
    EXPECT_EQ(store.selectedShape(), CanvasShape::parallelogram);

    QComboBox* style = options.stylePicker();
    ASSERT_EQ(style->count(), 3);
    EXPECT_EQ(style->itemText(0), "Fill");
    EXPECT_EQ(style->itemText(1), "Outline");
    EXPECT_EQ(style->itemText(2), "Fill + Outline");
    store.setShapeDrawingMode(ShapeDrawingMode::outline);
    QTest::keyClick(style, Qt::Key_Down);
    EXPECT_EQ(store.shapeDrawingMode(), ShapeDrawingMode::fillAndOutline);
}

// Checks the closed menus. Each title is measured as if it were the current one, without selecting
// it, so the store's values stay as they are.
TEST_F(ToolOptionsTest, NoMenuTitleIsCut)
{
    for (QComboBox* menu : {options.shapePicker(), options.stylePicker(), options.outlineWidthPicker()}) {
        for (int row = 0; row < menu->count(); ++row) {
            SCOPED_TRACE(menu->itemText(row).toStdString());
            // Filled in by hand with the row's title and icon, then given to the style, which
            // knows how much of the menu its frame and arrow take up.
            QStyleOptionComboBox option;
            option.initFrom(menu);
            option.editable = false;
            option.currentText = menu->itemText(row);
            option.currentIcon = menu->itemIcon(row);
            option.iconSize = menu->iconSize();
            option.rect = QRect(QPoint(), menu->size());
            const QRect field =
                menu->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, menu);
            // The icon shares the field with the title, so its width and a gap of 4 pixels come
            // off first. A 16 pixel icon in a 100 pixel field leaves 80 for the text.
            const int iconRoom = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
            EXPECT_GE(field.width() - iconRoom, menu->fontMetrics().horizontalAdvance(option.currentText));
        }
    }
}

namespace {

// A paint device that draws nothing and keeps the text painted on it, one entry per run of
// text, as a style hands it over once it has shortened it to its room.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size)
        : size_(size)
    {
    }
    // The function is const but has to hand out a modifiable engine, which is why engine_ is
    // mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }
    // The runs of text in the order they were drawn, joined.
    QString text() const { return engine_.runs.join(QString()); }

protected:
    // Answers the painter's questions about the device. It poses as a 96 dpi screen with a pixel
    // ratio of 1, so text is laid out at ordinary screen size.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDepth: return 32;
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        // Pixels to millimetres at 96 dpi, 25.4 / 96 written in whole numbers: 960 pixels give 254
        // mm.
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        }
        return 0;
    }

private:
    // Claims all features so that QPainter passes its calls straight on instead of emulating some
    // of them by other means. The shape and image calls are dropped and only text items leave a
    // trace.
    class Engine : public QPaintEngine {
    public:
        Engine()
            : QPaintEngine(AllFeatures)
        {
        }
        // Returning true is what lets a QPainter become active on the device; with false nothing
        // would be painted or recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { runs.push_back(item.text()); }
        Type type() const override { return User; }

        // Grows with every text item and is never cleared, so each measurement needs a fresh
        // recorder.
        QStringList runs;
    };

    QSize size_;
    mutable Engine engine_;
};

}

// The open list draws each row as a menu item, with room for a check mark and an icon before
// the title: no title is cut in it ("Fill + Outline", "Rounded Rectangle"), even where the
// list must be wider than the closed menu, in the default font and in a larger one. Each row
// shows its whole title, not one shortened with an ellipsis, and the open list looks the same,
// up to its right edge, once it is given room to spare.
TEST(ToolOptionsMenusTest, NoRowOfAnOpenMenuIsCut)
{
    // The application font is shared by the whole process. It is kept here and put back at the end
    // so that later tests measure with the usual font.
    const QFont defaultFont = QApplication::font();
    // Zero stands for the unchanged font and must come first, since the second pass replaces the
    // font for the application.
    for (int pixels : {0, 16}) {
        SCOPED_TRACE(pixels ? "larger font" : "default font");
        if (pixels) {
            QFont larger = defaultFont;
            larger.setPixelSize(pixels);
            QApplication::setFont(larger);
        }
        // Built after the font is set, so that the menus work out their widths with that font from
        // the start.
        ProjectStore store(false);
        QuickToolbarView bar(store, {});
        bar.resize(1600, QuickToolbarView::barHeight);
        bar.show();
        QuickToolbarToolOptions& options = *bar.toolOptions();
        for (QComboBox* menu : {options.shapePicker(), options.stylePicker(), options.outlineWidthPicker(),
                                options.fontSizePicker()}) {
            SCOPED_TRACE(menu->accessibleName().toStdString());
            // The menu's group must be visible before its list can be opened, and the font sizes
            // belong to the text tool while the other three menus belong to the shapes tool.
            store.setSelectedTool(menu == options.fontSizePicker() ? PaintTool::text : PaintTool::shapes);
            menu->showPopup();
            // The list view sits inside a separate top-level window, and that window is what has
            // to be exposed, grabbed and widened.
            QWidget* popup = menu->view()->window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
            // The text each row shows, as its delegate paints it.
            QWidget* viewport = menu->view()->viewport();
            for (int row = 0; row < menu->count(); ++row) {
                const QRect place = menu->view()->visualRect(menu->model()->index(row, menu->modelColumn()));
                TextRecorder shownText(viewport->size());
                // The region limits painting to one row, so the recorder receives that row's title
                // alone. A shortened title would arrive with its ellipsis and differ from the
                // item's text.
                viewport->render(&shownText, QPoint(), QRegion(place), QWidget::DrawChildren);
                EXPECT_EQ(shownText.text().toStdString(), menu->itemText(row).toStdString());
            }
            // The rows, without the list's frame, its scroll bar and its right edge.
            const QRect rows = QRect(viewport->mapTo(popup, QPoint(0, 0)), viewport->size())
                                   .intersected(QRect(QPoint(0, 0), popup->size()))
                                   .adjusted(0, 0, -4, 0);
            // The same rectangle is grabbed before and after the list gains 300 pixels. A title
            // that had been cut would show more of itself in the wider list, and the two images
            // would differ.
            const QImage shown = popup->grab(rows).toImage();
            popup->resize(popup->width() + 300, popup->height());
            // Lets the list lay itself out at the new width before the second image is taken.
            QApplication::processEvents();
            const QImage roomy = popup->grab(rows).toImage();
            EXPECT_TRUE(shown == roomy) << "a title is cut in a list " << popup->width() - 300 << " wide";
            menu->hidePopup();
        }
    }
    QApplication::setFont(defaultFont);
}

TEST_F(ToolOptionsTest, OutlineWidthIsOnlyOfferedWhileTheStyleHasAnOutline)
{
    store.setSelectedTool(PaintTool::shapes);
    QComboBox* width = options.outlineWidthPicker();
    store.setShapeDrawingMode(ShapeDrawingMode::fill);
    EXPECT_FALSE(width->isEnabled());
    store.setShapeDrawingMode(ShapeDrawingMode::outline);
    EXPECT_TRUE(width->isEnabled());
    store.setShapeDrawingMode(ShapeDrawingMode::fillAndOutline);
    EXPECT_TRUE(width->isEnabled());

    // Row n holds n + 1 pixels, from "1 px" in row 0 to "32 px" in row 31. Down from 12 therefore
    // writes 13.
    ASSERT_EQ(width->count(), 32);
    EXPECT_EQ(width->itemText(0), "1 px");
    EXPECT_EQ(width->itemText(31), "32 px");
    store.setShapeOutlineWidth(12);
    EXPECT_EQ(width->currentText(), "12 px");
    QTest::keyClick(width, Qt::Key_Down);
    EXPECT_EQ(store.shapeOutlineWidth(), 13);
}

TEST_F(ToolOptionsTest, AMenuValueWithoutARowShowsTheValueAndAddsNoRow)
{
    store.setSelectedTool(PaintTool::text);
    QComboBox* size = options.fontSizePicker();
    // Falls between the rows for 12 and 14. The menu then has no current row and shows the
    // truncated value as placeholder text, leaving the list of 20 sizes as it was.
    store.setTextFontSize(13.7);
    EXPECT_EQ(size->currentIndex(), -1);
    EXPECT_EQ(size->placeholderText(), "13 px");
    EXPECT_EQ(size->count(), 20);
    // A value that has a row again must bring the menu back from having no current row.
    store.setTextFontSize(144);
    EXPECT_EQ(size->currentText(), "144 px");
}

TEST_F(ToolOptionsTest, FontSizeMenuListsTheTwentySizesAndWritesTheChosenOne)
{
    store.setSelectedTool(PaintTool::text);
    QComboBox* size = options.fontSizePicker();
    const double sizes[] = {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 64, 72, 96, 128, 144};
    ASSERT_EQ(size->count(), int(std::size(sizes)));
    for (int row = 0; row < size->count(); ++row)
        EXPECT_EQ(size->itemText(row), QString::number(sizes[row]) + " px");
    // 20 is followed by 24 in the list, so one step down follows the rows and does not add a fixed
    // amount.
    store.setTextFontSize(20);
    QTest::keyClick(size, Qt::Key_Down);
    EXPECT_EQ(store.textFontSize(), 24);
    QTest::keyClick(size, Qt::Key_End);
    EXPECT_EQ(store.textFontSize(), 144);
}

TEST_F(ToolOptionsTest, StyleTogglesFlipTheirSettingAndShowIt)
{
    store.setSelectedTool(PaintTool::text);
    struct Case {
        const char* label;
        bool (ProjectStore::*read)() const;
        void (ProjectStore::*write)(bool);
    };
    const Case cases[] = {
        {"B", &ProjectStore::textBold, &ProjectStore::setTextBold},
        {"I", &ProjectStore::textItalic, &ProjectStore::setTextItalic},
        {"U", &ProjectStore::textUnderline, &ProjectStore::setTextUnderline},
        {"S", &ProjectStore::textStrikethrough, &ProjectStore::setTextStrikethrough},
    };
    // Each pass switches its setting off again at the end. The check that the other three are off
    // depends on this, and on a new store starting with all four off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TextStyleToolbarButton* button = options.styleButton(QString::fromLatin1(c.label));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->size(), QSize(24, 24));
        (store.*c.write)(true);
        EXPECT_TRUE(button->isActive());
        // The first click turns the setting off because it was just switched on through the store;
        // the second turns it back on. Store and button are compared after each click.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE((store.*c.read)());
        EXPECT_FALSE(button->isActive());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE((store.*c.read)());
        EXPECT_TRUE(button->isActive());
        // The other three were left alone.
        for (const Case& other : cases)
            if (&other != &c) {
                EXPECT_FALSE((store.*other.read)()) << other.label;
            }
        (store.*c.write)(false);
    }
    const HoverTooltip* strike = HoverTooltip::of(options.styleButton("S"));
    ASSERT_NE(strike, nullptr);
    EXPECT_EQ(strike->title(), "Strikethrough");
    EXPECT_EQ(strike->description(), "Toggles strikethrough text.");
    EXPECT_EQ(HoverTooltip::of(options.styleButton("U"))->description(), "Toggles underlined text.");
}

TEST_F(ToolOptionsTest, AlignmentButtonsChooseTheirAlignment)
{
    store.setSelectedTool(PaintTool::text);
    store.setTextAlignment(CanvasTextAlignment::left);
    TextAlignmentToolbarButton* left = options.alignmentButton(CanvasTextAlignment::left);
    TextAlignmentToolbarButton* center = options.alignmentButton(CanvasTextAlignment::center);
    TextAlignmentToolbarButton* right = options.alignmentButton(CanvasTextAlignment::right);
    EXPECT_LT(left->x(), center->x());
    EXPECT_LT(center->x(), right->x());
    EXPECT_TRUE(left->isSelectedAlignment());

    // Clicking the alignment already in use keeps it. These buttons choose one of three and do not
    // toggle as the style buttons do.
    QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ(store.textAlignment(), CanvasTextAlignment::left);
    EXPECT_TRUE(left->isSelectedAlignment());

    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(store.textAlignment(), CanvasTextAlignment::right);
    EXPECT_TRUE(right->isSelectedAlignment());
    EXPECT_FALSE(left->isSelectedAlignment());
    EXPECT_FALSE(center->isSelectedAlignment());

    EXPECT_EQ(TextAlignmentToolbarButton::symbolName(CanvasTextAlignment::center), "text.aligncenter");
    const HoverTooltip* tip = HoverTooltip::of(right);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->title(), "Align Right");
    EXPECT_EQ(tip->description(), "Aligns text from the right anchor.");
    EXPECT_EQ(tip->placement(), HoverTooltipPlacement::below);
}

TEST_F(ToolOptionsTest, TheFontPopUpShowsAndWritesTheStoresFamily)
{
    store.setSelectedTool(PaintTool::text);
    RefreshingFontFamilyPicker* picker = options.fontPicker();
    // Each family once, without the foundry names Qt adds where several foundries provide one.
    const QStringList installed = FontFamilyNames::withoutFoundries(QFontDatabase::families());
    // Two different families are needed: with only one, the first and last would be the same and
    // the write at the end would prove nothing.
    ASSERT_GE(installed.size(), 2);
    store.setTextFontFamily(installed.first());
    EXPECT_EQ(picker->currentText(), installed.first());
    EXPECT_EQ(picker->width(), 130);

    // Choosing a row writes its family.
    const int other = picker->findText(installed.last());
    ASSERT_GE(other, 0);
    // Changing the index from code does not emit activated, which QComboBox keeps for choices made
    // by the user. The signal is therefore sent by hand to stand for the user picking the row.
    picker->setCurrentIndex(other);
    emit picker->activated(other);
    EXPECT_EQ(store.textFontFamily(), installed.last());
}

}
