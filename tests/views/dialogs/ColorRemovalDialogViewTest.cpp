/*
 * Checks when the colour removal dialog previews, what it returns and how its preset swatches
 * look. Most tests go through run, which calls request with two fixed colours, records each
 * preview and lets the steps act on the dialog in place of the modal loop. Two tests step outside
 * that: one builds the view in a plain dialog to count its callbacks, the other lets the real
 * modal loop run. The first preview comes only after the dialog is shown, so tests that count
 * previews settle the dialog first.
 */
#include "DialogTestSupport.h"

#include "views/dialogs/ColorRemovalDialogView.h"
#include "views/widgets/ModalTrackingSlider.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QComboBox>
#include <QPainter>
#include <QTimer>
#include <QPushButton>

#include <vector>

namespace {

// Two distinct colours that are neither white nor black, so a swatch showing the wrong one can't
// match by chance.
const ColorValue primary{0.2, 0.4, 0.8, 1};
const ColorValue secondary{0.9, 0.1, 0.3, 1};

class ColorRemovalDialogViewTest : public DialogTest {
protected:
    std::optional<ColorRemovalSettings> run(const std::function<void(QDialog&, ColorRemovalDialogView&)>& steps)
    {
        return drive<ColorRemovalDialogView, ColorRemovalSettings>(
            [&] {
                return ColorRemovalDialogView::request(primary, secondary, [this](ColorRemovalSettings s) {
                    previews.push_back(s);
                    // Read inside the callback, since the state must be that of the moment the
                    // preview came. Qt gives null when no modal window is up, which is recorded as
                    // false.
                    QWindow* modal = QGuiApplication::modalWindow();
                    dialogUpAtPreview.push_back(modal && modal->isVisible());
                });
            },
            steps);
    }
    static ColorRemovalSettings settings(double tolerance, double threshold, ColorRemovalPreset preset)
    {
        return ColorRemovalSettings{tolerance, threshold, preset};
    }
    // Shows the dialog and lets its first preview come: once its window is up.
    static void showAndSettle(QDialog& dialog)
    {
        dialog.show();
        QCoreApplication::processEvents();
    }
    std::vector<ColorRemovalSettings> previews;
    // For each preview: whether the dialog's window was up, holding the others, when it came.
    std::vector<bool> dialogUpAtPreview;
};

TEST_F(ColorRemovalDialogViewTest, OpeningPreviewsOnceAndOkReturnsTheSettings)
{
    const auto result = run([this](QDialog& dialog, ColorRemovalDialogView& view) {
        EXPECT_TRUE(previews.empty()) << "nothing before the dialog is shown";
        showAndSettle(dialog);
        // The opening settings are tolerance 1, threshold 0 and the primary preset. The same
        // values come back from OK below, as nothing is changed in between.
        EXPECT_EQ(previews, std::vector<ColorRemovalSettings>{settings(1, 0, ColorRemovalPreset::primary)});
        EXPECT_EQ(dialogUpAtPreview, std::vector<bool>{true}) << "the first preview came before the dialog was up";
        EXPECT_EQ(view.toleranceField()->lineEdit()->text(), QStringLiteral("1.00"));
        EXPECT_EQ(view.thresholdField()->lineEdit()->text(), QStringLiteral("0.00"));
        EXPECT_EQ(view.presetPicker()->currentText(), QStringLiteral("Primary Color"));
        view.okButton()->click();
    });
    EXPECT_EQ(windowTitle, QStringLiteral("Color Removal"));
    EXPECT_EQ(result, settings(1, 0, ColorRemovalPreset::primary));
    EXPECT_EQ(previews.size(), 1u) << "OK sends no preview of its own";
}

TEST_F(ColorRemovalDialogViewTest, ADragPreviewsOnlyWhenTheMouseIsReleased)
{
    const auto result = run([this](QDialog& dialog, ColorRemovalDialogView& view) {
        showAndSettle(dialog);
        // Drops the opening preview, so the counts below start from zero.
        previews.clear();
        ModalTrackingSlider* slider = view.toleranceSlider();
        const QPoint knob = slider->rect().center();
        // The press puts the slider in its dragging state. Without it, the move below would not be
        // part of a drag and there would be no release to wait for.
        QTest::mousePress(slider, Qt::LeftButton, {}, knob);
        // The drag moves the knob to 5 (a quarter of the 0–20 range).
        slider->setSliderPosition(ModalTrackingSlider::resolution / 4);
        EXPECT_EQ(view.toleranceField()->lineEdit()->text(), QStringLiteral("5.00")) << "the field follows live";
        EXPECT_TRUE(previews.empty());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, knob);
        // A failed ASSERT leaves only this lambda. The test body then goes on with whatever
        // request returns.
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews.back(), settings(5, 0, ColorRemovalPreset::primary));
        view.okButton()->click();
    });
    EXPECT_EQ(result, settings(5, 0, ColorRemovalPreset::primary));
}

TEST_F(ColorRemovalDialogViewTest, APresetOrATypedValuePreviewsAtOnceUnclamped)
{
    const auto result = run([this](QDialog& dialog, ColorRemovalDialogView& view) {
        showAndSettle(dialog);
        previews.clear();
        // setCurrentIndex doesn't emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand to play that part.
        view.presetPicker()->setCurrentIndex(3);
        emit view.presetPicker()->activated(3);
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews.back(), settings(1, 0, ColorRemovalPreset::black));

        // 30 lies beyond the slider's end at 20. The field's value is what counts: the preview and
        // the result carry 30, while the slider stops at its last position.
        type(view.toleranceField(), QStringLiteral("30"));
        ASSERT_EQ(previews.size(), 2u);
        EXPECT_EQ(previews.back(), settings(30, 0, ColorRemovalPreset::black));
        EXPECT_EQ(view.toleranceSlider()->sliderPosition(), ModalTrackingSlider::resolution) << "shown at its end";

        type(view.thresholdField(), QStringLiteral("128"));
        EXPECT_EQ(previews.back(), settings(30, 128, ColorRemovalPreset::black));
        // The same value again is no change: no preview.
        type(view.thresholdField(), QStringLiteral("128"));
        // One preview each for the preset, the tolerance and the first 128 make three. The second
        // 128 adds none.
        EXPECT_EQ(previews.size(), 3u);
        view.okButton()->click();
    });
    EXPECT_EQ(result, settings(30, 128, ColorRemovalPreset::black));
}

TEST_F(ColorRemovalDialogViewTest, ThePrimaryAndSecondarySwatchesShowTheGivenColours)
{
    run([](QDialog&, ColorRemovalDialogView& view) {
        // Reads the middle pixel of the 12 by 12 icon, well away from the rim, which may have
        // another colour than the fill.
        const auto centre = [&](int index) {
            return view.presetPicker()->itemIcon(index).pixmap(12, 12).toImage().pixelColor(6, 6);
        };
        // rgb() makes the comparison ignore how each side stores its colour.
        EXPECT_EQ(centre(0).rgb(), primary.toQColor().rgb());
        EXPECT_EQ(centre(1).rgb(), secondary.toQColor().rgb());
        EXPECT_EQ(centre(2).rgb(), QColor(Qt::white).rgb());
        // Twelve entries, so the last one has index 11.
        EXPECT_EQ(view.presetPicker()->count(), 12);
        EXPECT_EQ(view.presetPicker()->itemText(11), QStringLiteral("Purple"));
        view.cancelButton()->click();
    });
}

TEST_F(ColorRemovalDialogViewTest, AWhiteSwatchStaysVisibleOnAWhiteMenu)
{
    run([](QDialog&, ColorRemovalDialogView& view) {
        // Makes sure index 2 is the white entry before its icon is judged.
        ASSERT_EQ(view.presetPicker()->itemText(2), QStringLiteral("White"));
        QImage onWhite(12, 12, QImage::Format_ARGB32);
        onWhite.fill(Qt::white);
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter painter(&onWhite);
            painter.drawPixmap(0, 0, view.presetPicker()->itemIcon(2).pixmap(12, 12));
        }
        // The swatch's rim stands out from the menu around it.
        for (const QPoint& rim : {QPoint(6, 0), QPoint(0, 6), QPoint(11, 6), QPoint(6, 11)})
            EXPECT_LT(onWhite.pixelColor(rim).lightness(), 235) << rim.x() << "," << rim.y();
        view.cancelButton()->click();
    });
}

// The view straight inside a dialog of its own, to count the cancel calls.
TEST_F(ColorRemovalDialogViewTest, EveryWayOutCancelsExactlyOnceWithoutAPreview)
{
    enum class Way { cancelButton, escape, closeButton };
    for (Way way : {Way::cancelButton, Way::escape, Way::closeButton}) {
        SCOPED_TRACE(int(way));
        // The counters are declared before the dialog, so they outlive it and the callbacks'
        // references stay valid even while it is being destroyed.
        int cancels = 0;
        int applies = 0;
        int previewCount = 0;
        QDialog dialog;
        // The dialog is the view's parent and deletes it, so there is no delete here.
        auto* view = new ColorRemovalDialogView(
            primary, secondary, [&](ColorRemovalSettings) { ++previewCount; }, [&](ColorRemovalSettings) { ++applies; },
            [&] {
                ++cancels;
                // Rejecting from inside the callback closes the dialog while the way out is still
                // being handled. That must not lead to a second cancel.
                dialog.reject();
            },
            &dialog);
        dialog.show();
        QCoreApplication::processEvents();
        // The opening preview is the only one expected, so the count has to be still 1 after the
        // way out.
        ASSERT_EQ(previewCount, 1);
        switch (way) {
        case Way::cancelButton: view->cancelButton()->click(); break;
        // The key goes to the text field, not to the dialog, so Escape has to work while a number
        // is being edited.
        case Way::escape: QTest::keyClick(view->toleranceField()->lineEdit(), Qt::Key_Escape); break;
        case Way::closeButton: dialog.close(); break;
        }
        // Hiding a dialog that has already been left must not count as another cancel.
        dialog.hide();
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(applies, 0);
        EXPECT_EQ(previewCount, 1);
    }
}

// The real modal loop, closed by the window's close button from inside it.
TEST_F(ColorRemovalDialogViewTest, ClosingTheWindowEndsTheRealModalLoopWithNothing)
{
    // Queued before request, which blocks until the dialog is closed. The timer can fire only once
    // an event loop runs, and by then that is the modal one.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    // Called directly instead of through run, so no test presenter is set and the real loop is
    // used.
    const auto result = ColorRemovalDialogView::request(primary, secondary, [](ColorRemovalSettings) {});
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ColorRemovalDialogViewTest, CancelEscapeAndClosingReturnNothing)
{
    // None of these endings changes a setting, yet the result must be empty and not the opening
    // settings, which only OK returns.
    const std::function<void(QDialog&, ColorRemovalDialogView&)> endings[] = {
        [](QDialog&, ColorRemovalDialogView& view) { view.cancelButton()->click(); },
        [](QDialog& dialog, ColorRemovalDialogView&) {
            dialog.show();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [](QDialog& dialog, ColorRemovalDialogView&) {
            dialog.show();
            dialog.close();
        },
    };
    for (const auto& ending : endings)
        EXPECT_EQ(run(ending), std::nullopt);
}

}
