/*
 * Opens the layer properties dialog through its static request call and checks what comes back.
 * The fixture's run gives the shared drive helper two things: the call that opens the dialog, and
 * steps that act on the dialog while it is open. Each set of steps ends the dialog itself, by a
 * button, a key or closing. OK or Return yields the edited values, and the other endings yield an
 * empty optional.
 */
#include "DialogTestSupport.h"

#include "views/dialogs/LayerPropertiesDialogView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <limits>

namespace {

// The braces fill the layer by position, where the two flags come before the opacity, unlike in
// this parameter list. Swapping them could still compile, as bool and double convert.
PaintLayer layerWith(const QString& name, double opacity, bool visible = true, bool locked = false)
{
    return PaintLayer{QUuid::createUuid(), name, visible, locked, opacity, std::nullopt};
}

class LayerPropertiesDialogViewTest : public DialogTest {
protected:
    std::optional<LayerPropertiesDialogResult> run(const PaintLayer& layer,
                                                   const std::function<void(QDialog&, LayerPropertiesDialogView&)>& steps)
    {
        return drive<LayerPropertiesDialogView, LayerPropertiesDialogResult>(
            [&] { return LayerPropertiesDialogView::request(layer); }, steps);
    }
};

TEST_F(LayerPropertiesDialogViewTest, OkWithoutChangesReturnsTheLayersValues)
{
    // 0.555 is 55.5 percent, so dropping the fraction gives 55 where rounding would give 56. The
    // flags are the reverse of the helper's defaults, so a dialog that ignored the layer would be
    // noticed.
    const auto result = run(layerWith(QStringLiteral("Sky"), 0.555, false, true), [](QDialog&, LayerPropertiesDialogView& view) {
        EXPECT_EQ(view.nameField()->text(), QStringLiteral("Sky"));
        EXPECT_EQ(view.nameField()->placeholderText(), QStringLiteral("Layer name"));
        EXPECT_EQ(view.opacityLabel()->text(), QStringLiteral("55%")) << "the fraction is dropped, not rounded";
        EXPECT_FALSE(view.visibleToggle()->isChecked());
        EXPECT_TRUE(view.lockedToggle()->isChecked());
        view.okButton()->click();
    });
    EXPECT_EQ(windowTitle, QStringLiteral("Layer Properties"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name, QStringLiteral("Sky"));
    // The exact opacity returns, not 0.55 from the label or a whole slider position: a slider
    // nobody moved must not write its value back.
    EXPECT_DOUBLE_EQ(result->opacity, 0.555);
    EXPECT_FALSE(result->isVisible);
    EXPECT_TRUE(result->isLocked);
}

TEST_F(LayerPropertiesDialogViewTest, HalfOpacityPutsTheSliderInTheMiddle)
{
    run(layerWith(QStringLiteral("Layer"), 0.5), [](QDialog&, LayerPropertiesDialogView& view) {
        EXPECT_EQ(view.opacitySlider()->value(), 50);
        EXPECT_EQ(view.opacitySlider()->minimum(), 0);
        EXPECT_EQ(view.opacitySlider()->maximum(), 100);
        EXPECT_EQ(view.opacityLabel()->text(), QStringLiteral("50%"));
        view.cancelButton()->click();
    });
}

TEST_F(LayerPropertiesDialogViewTest, NamesLoseTheBlanksAtTheirEndsOnly)
{
    struct Case {
        QString typed;
        QString expected;
    };
    // A name of blanks alone becomes empty, and OK still returns a result for it rather than
    // refusing.
    const Case cases[] = {
        {QStringLiteral("   Clouds  \n"), QStringLiteral("Clouds")},
        {QStringLiteral("  Two words "), QStringLiteral("Two words")},
        {QStringLiteral("    "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto result = run(layerWith(QStringLiteral("Old"), 1), [&](QDialog&, LayerPropertiesDialogView& view) {
            view.nameField()->setText(c.typed);
            view.okButton()->click();
        });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->name, c.expected);
    }
}

TEST_F(LayerPropertiesDialogViewTest, MovingTheSliderChangesTheLabelAndTheResult)
{
    const auto result = run(layerWith(QStringLiteral("Layer"), 0.555), [](QDialog& dialog, LayerPropertiesDialogView& view) {
        dialog.show();
        view.opacitySlider()->setFocus();
        // One step to the right reaches 57 because the slider starts at 56, the rounded 55.5,
        // although the label showed 55 with the fraction dropped. From then on the slider's whole
        // value is the opacity, 0.57.
        QTest::keyClick(view.opacitySlider(), Qt::Key_Right);
        EXPECT_EQ(view.opacityLabel()->text(), QStringLiteral("57%"));
        view.visibleToggle()->click();
        // Return goes to the dialog, which presses its default button, so this ends like a click
        // on OK.
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->opacity, 0.57);
    EXPECT_FALSE(result->isVisible);
}

TEST_F(LayerPropertiesDialogViewTest, PercentageLabelsOfOddOpacitiesStayReadable)
{
    // The argument is a percentage from 0 to 100, not the 0 to 1 opacity of a layer. NaN and
    // infinity have no integer value in C++, so a plain conversion would be undefined; NaN shows
    // as 0%, and infinity need only give some text.
    EXPECT_EQ(LayerPropertiesDialogView::percentageText(99.99), QStringLiteral("99%"));
    EXPECT_EQ(LayerPropertiesDialogView::percentageText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0%"));
    EXPECT_FALSE(LayerPropertiesDialogView::percentageText(std::numeric_limits<double>::infinity()).isEmpty());
}

TEST_F(LayerPropertiesDialogViewTest, EscapeAndClosingReturnNothingWhateverWasEdited)
{
    // The first two endings edit a field before leaving, so a result built from the edits would
    // show up as a value instead of nothing.
    const std::function<void(QDialog&, LayerPropertiesDialogView&)> endings[] = {
        [](QDialog& dialog, LayerPropertiesDialogView& view) {
            dialog.show();
            view.nameField()->setText(QStringLiteral("Changed"));
            QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [](QDialog& dialog, LayerPropertiesDialogView& view) {
            dialog.show();
            view.lockedToggle()->click();
            dialog.close();
        },
        [](QDialog&, LayerPropertiesDialogView& view) { view.cancelButton()->click(); },
    };
    for (const auto& ending : endings)
        EXPECT_EQ(run(layerWith(QStringLiteral("Layer"), 1), ending), std::nullopt);
}

}
