/*
 * Checks that a dialog for an angle and a zoom gives back what its user entered, or nothing when
 * it was dismissed. Each test hands its user's steps to the fixture's run, which opens the dialog
 * through the view's own request and plays them on it. What the steps see is checked while the
 * dialog is open, and the returned value afterwards.
 */
#include "DialogTestSupport.h"

#include "views/dialogs/RotateZoomDialogView.h"

#include <QPushButton>
#include <QSlider>

namespace {

class RotateZoomDialogViewTest : public DialogTest {
protected:
    std::optional<RotateZoomDialogResult> run(const std::function<void(QDialog&, RotateZoomDialogView&)>& steps)
    {
        return drive<RotateZoomDialogView, RotateZoomDialogResult>([] { return RotateZoomDialogView::request(); },
                                                                  steps);
    }
};

TEST_F(RotateZoomDialogViewTest, ReturnAtOnceGivesNoRotationAtFullSize)
{
    const auto result = run([](QDialog& dialog, RotateZoomDialogView&) {
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    EXPECT_EQ(windowTitle, QStringLiteral("Rotate / Zoom"));
    EXPECT_EQ(result, (RotateZoomDialogResult{0, 100}));
}

TEST_F(RotateZoomDialogViewTest, TheSlidersMoveInWholeStepsOverTheirRangesAndTheFieldsFollow)
{
    const auto result = run([](QDialog&, RotateZoomDialogView& view) {
        EXPECT_EQ(view.angleSlider()->minimum(), -180);
        EXPECT_EQ(view.angleSlider()->maximum(), 180);
        EXPECT_EQ(view.zoomSlider()->minimum(), 1);
        EXPECT_EQ(view.zoomSlider()->maximum(), 400);
        view.angleSlider()->setValue(-45);
        // Read straight after the slider is set, with no turn of the event loop between, so the
        // field has to follow at once.
        EXPECT_EQ(view.angleField()->lineEdit()->text(), QStringLiteral("-45"));
        view.zoomSlider()->setValue(250);
        EXPECT_EQ(view.zoomField()->lineEdit()->text(), QStringLiteral("250"));
        view.okButton()->click();
    });
    EXPECT_EQ(result, (RotateZoomDialogResult{-45, 250}));
}

TEST_F(RotateZoomDialogViewTest, TypedValuesComeBackAsTypedWithTheSlidersAtTheirEnds)
{
    struct Case {
        QString angle, zoom;
        RotateZoomDialogResult expected;
        // Where each slider should stand for the typed text, which the result keeps unchanged: 270
        // puts the angle slider at its end, 180, a zoom of 0 puts the other at 1, and 12.5 rounds
        // up to 13 because sliders hold whole numbers.
        int angleKnob, zoomKnob;
    };
    const Case cases[] = {
        {QStringLiteral("270"), QStringLiteral("0"), {270, 0}, 180, 1},
        {QStringLiteral("-200"), QStringLiteral("1000"), {-200, 1000}, -180, 400},
        {QStringLiteral("12.5"), QStringLiteral("33"), {12.5, 33}, 13, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle.toStdString());
        const auto result = run([&](QDialog&, RotateZoomDialogView& view) {
            type(view.angleField(), c.angle);
            type(view.zoomField(), c.zoom);
            EXPECT_EQ(view.angleSlider()->value(), c.angleKnob);
            EXPECT_EQ(view.zoomSlider()->value(), c.zoomKnob);
            view.okButton()->click();
        });
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(RotateZoomDialogViewTest, EscapeCancelAndClosingReturnNothing)
{
    const std::function<void(QDialog&, RotateZoomDialogView&)> endings[] = {
        [](QDialog& dialog, RotateZoomDialogView& view) {
            dialog.show();
            // Moved off its starting value first, so that Escape is seen to drop a change and not
            // just an untouched dialog.
            view.angleSlider()->setValue(90);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [](QDialog& dialog, RotateZoomDialogView&) {
            dialog.show();
            dialog.close();
        },
        [](QDialog&, RotateZoomDialogView& view) { view.cancelButton()->click(); },
    };
    for (const auto& ending : endings)
        EXPECT_EQ(run(ending), std::nullopt);
}

}
