/*
 * Tests the resize dialog, which serves both image and canvas resizing, and the model behind it.
 * Most tests open the dialog on a project of a chosen size, act on its fields and buttons, and
 * compare the labels, the model and the response; a few build the model directly to pass values
 * more easily or exactly. The model keeps the size in pixels and the resolution per inch, and the
 * unit pickers change how these are shown and typed. The response holds the mode, whole pixel
 * sizes of at least one, the resolution and the anchor; cancelling gives none.
 */
#include "DialogTestSupport.h"

#include "views/dialogs/ResizeDialogView.h"
#include "views/widgets/SymbolTileButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace {

// Sets what these tests need and leaves the rest at its defaults. At 72 pixels per inch, 72 pixels
// print as one inch.
PaintProject projectOfSize(double width, double height, double dpi = 72)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.canvasWidth = width;
    project.canvasHeight = height;
    project.resolutionDPI = dpi;
    return project;
}

class ResizeDialogViewTest : public DialogTest {
protected:
    // The anchor is the one proposed when the dialog opens, so a test that never touches it
    // expects left back.
    std::optional<ResizeDialogResponse> run(const PaintProject& project, ResizeDialogMode mode,
                                            const std::function<void(QDialog&, ResizeDialogView&)>& steps,
                                            CanvasAnchor anchor = CanvasAnchor::left)
    {
        return drive<ResizeDialogView, ResizeDialogResponse>(
            [&] { return ResizeDialogView::request(mode, project, anchor); }, steps);
    }
};

TEST_F(ResizeDialogViewTest, OpensWithTheProjectsSizeAndShowsItsMemoryAndPrintSize)
{
    const auto response = run(projectOfSize(800, 600, 72), ResizeDialogMode::image, [](QDialog&, ResizeDialogView& view) {
        EXPECT_EQ(view.widthField()->lineEdit()->text(), QStringLiteral("800"));
        EXPECT_EQ(view.heightField()->lineEdit()->text(), QStringLiteral("600"));
        EXPECT_EQ(view.percentageField()->lineEdit()->text(), QStringLiteral("100"));
        EXPECT_TRUE(view.absoluteRadio()->isChecked());
        EXPECT_FALSE(view.percentageRadio()->isChecked());
        // The radio buttons decide which fields can be edited: the percentage field is off while
        // absolute sizes are in use, and the width field is off in the other case.
        EXPECT_FALSE(view.percentageField()->isEnabled());
        EXPECT_TRUE(view.widthField()->isEnabled());
        EXPECT_FALSE(view.aspectRatioToggle()->isChecked());
        EXPECT_EQ(view.resolutionUnitPicker()->currentText(), QStringLiteral("pixels/inch"));
        EXPECT_EQ(view.printUnitPicker(0)->currentText(), QStringLiteral("inches"));
        // 800 × 600 × 4 bytes = 1.83 MB.
        EXPECT_EQ(view.oldSizeLabel()->text(), QStringLiteral("Old size: 800 x 600 px, 1.8 MB"));
        EXPECT_EQ(view.newSizeLabel()->text(), QStringLiteral("New size: 800 x 600 px, 1.8 MB"));
        // 800 / 72 and 600 / 72 inches.
        EXPECT_EQ(view.printWidthField()->lineEdit()->text(), QStringLiteral("11.11"));
        EXPECT_EQ(view.printHeightField()->lineEdit()->text(), QStringLiteral("8.33"));
        EXPECT_EQ(view.headerTitle()->text(), QStringLiteral("Resize"));
        // isHidden asks whether the group itself was hidden, so the answer does not depend on the
        // dialog being on screen.
        EXPECT_TRUE(view.anchorGroup()->isHidden());
        view.okButton()->click();
    });
    EXPECT_EQ(windowTitle, QStringLiteral("Resize"));
    EXPECT_GE(windowSize.width(), 520);
    EXPECT_GE(windowSize.height(), 710);
    // Nothing was edited, so the response repeats the project's size and resolution together with
    // the proposed anchor.
    EXPECT_EQ(response, (ResizeDialogResponse{ResizeDialogMode::image, {800, 600, 72, CanvasAnchor::left}}));
}

TEST_F(ResizeDialogViewTest, AFractionalCanvasOpensRoundedWhileItsMemoryUsesTheExactSize)
{
    // 100.5 is shown as 101, but both widths come to 0.4 MB (0.383 and 0.385), so this label
    // cannot tell which one was used. The model below has sizes where the two differ.
    run(projectOfSize(100.5, 1000), ResizeDialogMode::image, [](QDialog&, ResizeDialogView& view) {
        EXPECT_EQ(view.widthField()->lineEdit()->text(), QStringLiteral("101"));
        // The width shows rounded; the exact megabytes are checked below.
        EXPECT_EQ(view.oldSizeLabel()->text(), QStringLiteral("Old size: 101 x 1000 px, 0.4 MB"));
        view.cancelButton()->click();
    });
    // The megabytes come from the unrounded values: 2.5 × 209715.2 × 4 bytes is exactly 2 MB,
    // while the rounded 3 × 209715 would make 2.4.
    const ResizeDialogModel model(projectOfSize(2.5, 209715.2), ResizeDialogMode::image, CanvasAnchor::left);
    EXPECT_EQ(model.oldSizeLine(), QStringLiteral("Old size: 3 x 209715 px, 2.0 MB"));
}

TEST_F(ResizeDialogViewTest, PercentageScalesBothSidesRoundedAwayFromZeroAndAtLeastOne)
{
    struct Case {
        double width, height, percentage, expectedWidth, expectedHeight;
    };
    // Half a pixel rounds up: 50.5 gives 51 and 25.5 gives 26. A tenth of a percent of 100 is 0.1,
    // which rounds to 0 and is then raised to 1, as are the zero and negative cases. 250 percent
    // shows that enlarging is not capped at the old size.
    const Case cases[] = {
        {101, 51, 50, 51, 26}, // 50.5 and 25.5 away from zero
        {100, 100, 0.1, 1, 1},
        {100, 100, 0, 1, 1},
        {100, 100, -20, 1, 1},
        {3000, 2000, 250, 7500, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        const auto response = run(projectOfSize(c.width, c.height), ResizeDialogMode::image,
                                  [&](QDialog&, ResizeDialogView& view) {
                                      // The click has to come first, since the percentage field
                                      // cannot be edited until its basis is chosen.
                                      view.percentageRadio()->click();
                                      EXPECT_TRUE(view.percentageField()->isEnabled());
                                      EXPECT_FALSE(view.widthField()->isEnabled());
                                      type(view.percentageField(), QString::number(c.percentage));
                                      view.okButton()->click();
                                  });
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result.width, c.expectedWidth);
        EXPECT_EQ(response->result.height, c.expectedHeight);
    }
}

TEST_F(ResizeDialogViewTest, KeptProportionsComeFromTheCanvasNotFromTheFields)
{
    // The ratio is 3000 / 2000 = 1.5, so a width of 900 gives a height of 600, and a height of 500
    // gives a width of 750. Taking the ratio from the fields would let rounding build up: 1000 by
    // 667 is no longer exactly 1.5.
    const auto response = run(projectOfSize(3000, 2000), ResizeDialogMode::image, [](QDialog&, ResizeDialogView& view) {
        view.aspectRatioToggle()->click();
        type(view.widthField(), QStringLiteral("900"));
        EXPECT_EQ(view.model().height(), 600);
        type(view.heightField(), QStringLiteral("500"));
        EXPECT_EQ(view.model().width(), 750);
        // 1000 / 1.5 = 666.67: the height settles at 667 and the width stays as typed.
        type(view.widthField(), QStringLiteral("1000"));
        EXPECT_EQ(view.model().height(), 667);
        // The derived height must not set the width in turn: 667 × 1.5 is 1000.5, which would turn
        // the typed 1000 into 1001.
        EXPECT_EQ(view.model().width(), 1000);
        view.okButton()->click();
    });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result.width, 1000);
    EXPECT_EQ(response->result.height, 667);
}

TEST_F(ResizeDialogViewTest, WithoutTheAbsoluteBasisPrintSizesChangeOneSideOnly)
{
    // At 100 pixels per inch the print sizes convert by a plain factor, which leaves the rule
    // about the two sides as the only thing in question.
    ResizeDialogModel model(projectOfSize(3000, 2000, 100), ResizeDialogMode::image, CanvasAnchor::left);
    model.maintainsAspectRatio = true;
    model.basis = ResizeBasis::percentage;
    model.setPrintWidth(10); // 10 inches at 100 pixels per inch
    EXPECT_EQ(model.width(), 1000);
    // The ratio is switched on, yet the height stays at 2000, because the sides are tied together
    // only while the absolute basis is in use.
    EXPECT_EQ(model.height(), 2000);
    EXPECT_EQ(model.percentage(), 100) << "the percentage is not recomputed";

    model.basis = ResizeBasis::absolute;
    // 5 inches × 100 is 500 pixels, and 500 × 1.5 is 750. The ratio is still that of the 3000 by
    // 2000 canvas, not of the 1000 by 2000 the model held just before.
    model.setPrintHeight(5);
    EXPECT_EQ(model.height(), 500);
    EXPECT_EQ(model.width(), 750) << "the aspect ratio follows a print size edit too";

    model.maintainsAspectRatio = false;
    // With the ratio off again, even the absolute basis leaves the other side alone.
    model.setWidth(10);
    EXPECT_EQ(model.height(), 500);
}

TEST_F(ResizeDialogViewTest, ResolutionShowsAndTakesEitherUnit)
{
    const auto response = run(projectOfSize(800, 600, 72), ResizeDialogMode::image, [](QDialog&, ResizeDialogView& view) {
        view.resolutionUnitPicker()->setCurrentIndex(1);
        // Changing the index in code does not emit activated, which Qt sends for a choice by the
        // user, so the test sends it itself.
        emit view.resolutionUnitPicker()->activated(1);
        EXPECT_EQ(view.resolutionUnitPicker()->currentText(), QStringLiteral("pixels/cm"));
        EXPECT_EQ(view.resolutionField()->lineEdit()->text(), QStringLiteral("28.35")); // 72 / 2.54
        EXPECT_EQ(view.widthField()->lineEdit()->text(), QStringLiteral("800")) << "a unit changes only the display";
        type(view.resolutionField(), QStringLiteral("30"));
        // The number typed is per centimetre and is stored per inch: 30 × 2.54 = 76.2. The
        // comparison allows for the tiny error of binary fractions.
        EXPECT_DOUBLE_EQ(view.model().resolutionDPI(), 76.2);
        view.okButton()->click();
    });
    ASSERT_TRUE(response);
    EXPECT_DOUBLE_EQ(response->result.resolutionDPI, 76.2);
}

TEST_F(ResizeDialogViewTest, PrintSizeInCentimetresAndInches)
{
    run(projectOfSize(800, 600, 72), ResizeDialogMode::image, [](QDialog&, ResizeDialogView& view) {
        // Only the signal of the second picker is sent; its own index is not set first. The first
        // picker must follow because both stand for one shared unit.
        emit view.printUnitPicker(1)->activated(1);
        // Both pickers show the one print unit.
        EXPECT_EQ(view.printUnitPicker(0)->currentText(), QStringLiteral("cm"));
        EXPECT_EQ(view.printWidthField()->lineEdit()->text(), QStringLiteral("28.22")); // 800 / 72 × 2.54
        // Back to inches before typing: 10 inches × 72 is 720 pixels, while 10 cm would come to
        // about 283.
        emit view.printUnitPicker(0)->activated(0);
        type(view.printWidthField(), QStringLiteral("10"));
        EXPECT_EQ(view.model().width(), 720);
        EXPECT_EQ(view.widthField()->lineEdit()->text(), QStringLiteral("720"));
        view.cancelButton()->click();
    });
}

TEST_F(ResizeDialogViewTest, AResolutionBelowOneCountsAsOne)
{
    const auto response = run(projectOfSize(800, 600, 72), ResizeDialogMode::image, [](QDialog&, ResizeDialogView& view) {
        // With a resolution of 1, one pixel prints as one inch, so the print sizes equal the pixel
        // sizes. Dividing by the typed 0 would give no usable size.
        type(view.resolutionField(), QStringLiteral("0"));
        EXPECT_EQ(view.printWidthField()->lineEdit()->text(), QStringLiteral("800"));
        EXPECT_EQ(view.printHeightField()->lineEdit()->text(), QStringLiteral("600"));
        view.okButton()->click();
    });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result.resolutionDPI, 1);
}

TEST_F(ResizeDialogViewTest, TypedSizesAreReturnedWholeAndAtLeastOneWithoutUpperLimit)
{
    struct Case {
        QString typed;
        double expected;
    };
    // The fraction decides between 640 and 641: 640.4 rounds down and 640.5 up. Zero and -5 are
    // raised to 1, and 250000 is returned as typed.
    const Case cases[] = {
        {QStringLiteral("0"), 1},       {QStringLiteral("-5"), 1},          {QStringLiteral("640.4"), 640},
        {QStringLiteral("640.5"), 641}, {QStringLiteral("250000"), 250000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto response = run(projectOfSize(800, 600), ResizeDialogMode::image, [&](QDialog&, ResizeDialogView& view) {
            type(view.widthField(), c.typed);
            view.okButton()->click();
        });
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result.width, c.expected);
        // The aspect ratio toggle is off when the dialog opens, so typing a width leaves the
        // height alone.
        EXPECT_EQ(response->result.height, 600);
    }
    ResizeDialogModel model(projectOfSize(800, 600), ResizeDialogMode::image, CanvasAnchor::left);
    // The setters take these values directly, without a field in between. NaN fails every ordinary
    // comparison, so a simple check for being below one would let it through; the response must
    // still say 1.
    model.setWidth(std::numeric_limits<double>::quiet_NaN());
    model.setHeight(std::numeric_limits<double>::infinity());
    model.setResolution(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(model.response().result.width, 1);
    EXPECT_EQ(model.response().result.resolutionDPI, 1);
    // A size past what the header can show as a whole number still shows, without stopping.
    EXPECT_FALSE(model.newSizeLine().isEmpty());
}

TEST_F(ResizeDialogViewTest, SwitchingToCanvasSizeShowsTheAnchorsAndReturnsTheCanvasMode)
{
    const auto response = run(projectOfSize(800, 600), ResizeDialogMode::image, [](QDialog&, ResizeDialogView& view) {
        // Changing the mode swaps the header, shows the anchors and moves the checked state from
        // one mode button to the other, all within the open dialog.
        view.modeButton(ResizeDialogMode::canvas)->click();
        EXPECT_FALSE(view.anchorGroup()->isHidden());
        EXPECT_EQ(view.headerTitle()->text(), QStringLiteral("Canvas Size"));
        EXPECT_TRUE(view.modeButton(ResizeDialogMode::canvas)->isChecked());
        EXPECT_FALSE(view.modeButton(ResizeDialogMode::image)->isChecked());
        view.okButton()->click();
    });
    EXPECT_EQ(windowTitle, QStringLiteral("Resize")) << "the window keeps the title it opened with";
    ASSERT_TRUE(response);
    EXPECT_EQ(response->mode, ResizeDialogMode::canvas);
    // The proposed anchor was not touched, so it comes through the change of mode unchanged.
    EXPECT_EQ(response->result.anchor, CanvasAnchor::left);
}

TEST_F(ResizeDialogViewTest, TheAnchorGridAndPickerChooseTheSameAnchor)
{
    // Opens with an anchor other than the usual left, so a control that ignored the proposal would
    // show the wrong one.
    const auto response = run(
        projectOfSize(800, 600), ResizeDialogMode::canvas,
        [](QDialog&, ResizeDialogView& view) {
            EXPECT_EQ(view.headerTitle()->text(), QStringLiteral("Canvas Size"));
            EXPECT_FALSE(view.anchorGroup()->isHidden());
            // The proposed anchor is the current one in both controls.
            EXPECT_EQ(view.anchorPicker()->currentText(), QStringLiteral("Bottom Right"));
            // Going through all the anchors proves that one tile is current and the rest are not;
            // checking the expected tile alone would miss a second one.
            for (CanvasAnchor anchor : enumAllCases<CanvasAnchor>())
                EXPECT_EQ(view.anchorButton(anchor)->isCurrent(), anchor == CanvasAnchor::bottomRight);

            // A tile click has to update the picker and clear the old tile. The signal sent after
            // it tests the other direction, from the picker to the tiles.
            view.anchorButton(CanvasAnchor::top)->click();
            EXPECT_EQ(view.anchorPicker()->currentText(), QStringLiteral("Top"));
            EXPECT_FALSE(view.anchorButton(CanvasAnchor::bottomRight)->isCurrent());
            // Entry 4 is the center one, as the check below shows, so this depends on the order of
            // the picker's entries.
            emit view.anchorPicker()->activated(4);
            EXPECT_TRUE(view.anchorButton(CanvasAnchor::center)->isCurrent());
            EXPECT_FALSE(view.anchorButton(CanvasAnchor::top)->isCurrent());
            // Back to the image mode: the anchor goes back with the response all the same.
            view.modeButton(ResizeDialogMode::image)->click();
            EXPECT_TRUE(view.anchorGroup()->isHidden());
            view.okButton()->click();
        },
        CanvasAnchor::bottomRight);
    EXPECT_EQ(windowTitle, QStringLiteral("Canvas Size"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->mode, ResizeDialogMode::image);
    // Image mode hides the anchors but does not reset them: the last choice, center, is still
    // returned.
    EXPECT_EQ(response->result.anchor, CanvasAnchor::center);
}

TEST_F(ResizeDialogViewTest, AnchorButtonsAreReadTopToBottomAndNamedInTheirHelp)
{
    run(projectOfSize(10, 10), ResizeDialogMode::canvas, [](QDialog& dialog, ResizeDialogView& view) {
        const SymbolTileButton* topLeft = view.anchorButton(CanvasAnchor::topLeft);
        const SymbolTileButton* center = view.anchorButton(CanvasAnchor::center);
        const SymbolTileButton* bottomRight = view.anchorButton(CanvasAnchor::bottomRight);
        EXPECT_EQ(center->symbolName(), QStringLiteral("photo"));
        EXPECT_TRUE(topLeft->toolTip().contains(QStringLiteral("Top Left")));
        // Showing the dialog makes its layout place the tiles; before that their positions mean
        // nothing.
        dialog.show();
        // Positions are mapped into the view so that they can be compared even if the tiles have
        // different parents. The top left tile must lie above the center one, and the center one
        // above and to the left of the bottom right one.
        EXPECT_LT(topLeft->mapTo(&view, QPoint()).y(), center->mapTo(&view, QPoint()).y());
        EXPECT_LT(center->mapTo(&view, QPoint()).x(), bottomRight->mapTo(&view, QPoint()).x());
        EXPECT_LT(center->mapTo(&view, QPoint()).y(), bottomRight->mapTo(&view, QPoint()).y());
        view.cancelButton()->click();
    });
}

TEST_F(ResizeDialogViewTest, CancelEscapeAndClosingGiveNoResponse)
{
    // The Escape case types a new width first, so an edit that leaked out would appear as a
    // response instead of nothing.
    const std::function<void(QDialog&, ResizeDialogView&)> endings[] = {
        [](QDialog&, ResizeDialogView& view) { view.cancelButton()->click(); },
        [](QDialog& dialog, ResizeDialogView& view) {
            dialog.show();
            type(view.widthField(), QStringLiteral("5"));
            QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [](QDialog& dialog, ResizeDialogView&) {
            dialog.show();
            dialog.close();
        },
    };
    for (const auto& ending : endings)
        EXPECT_EQ(run(projectOfSize(800, 600), ResizeDialogMode::canvas, ending), std::nullopt);
}

TEST_F(ResizeDialogViewTest, ReturnConfirmsWhatWasTypedLast)
{
    const auto response = run(projectOfSize(800, 600), ResizeDialogMode::image, [](QDialog& dialog, ResizeDialogView& view) {
        dialog.show();
        view.widthField()->lineEdit()->setFocus();
        view.widthField()->lineEdit()->selectAll();
        QTest::keyClicks(view.widthField()->lineEdit(), QStringLiteral("320"));
        // Return is pressed in the field right after the last key, with no change of focus
        // between. The 320 must already be in effect when the dialog confirms, or the old 800
        // would be returned.
        QTest::keyClick(view.widthField()->lineEdit(), Qt::Key_Return);
    });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result.width, 320);
}

}
