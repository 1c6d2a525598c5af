/*
 * Checks how a dialog turns the natural size of an SVG into the whole pixel size it is imported
 * at, keeping width and height in proportion. The fixture's run sets a presenter that notes the
 * texts the dialog opens with and then lets the test play the user, and it returns what request
 * gives. The presenter belongs to the whole runner, so it has to be set before the request.
 */
#include "views/dialogs/ModalDialogRunner.h"
#include "views/dialogs/SVGSizeDialogView.h"
#include "views/dialogs/WidgetUserQuestions.h"
#include "views/widgets/DialogNumberField.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class SVGSizeDialogViewTest : public ::testing::Test {
protected:
    // The presenter set by run refers to that call's arguments and to this fixture, so it must not
    // outlive the test.
    void TearDown() override { ModalDialogRunner::setPresenterForTesting(nullptr); }

    // Runs the dialog for a natural size through the runner; `drive` plays the user.
    std::optional<SVGImportSizeResult> run(double naturalWidth, double naturalHeight,
                                           const std::function<void(QDialog&, SVGSizeDialogView&)>& drive)
    {
        ModalDialogRunner::setPresenterForTesting([&](QDialog& dialog) {
            title = dialog.windowTitle();
            auto* view = dialog.findChild<SVGSizeDialogView*>();
            // A failed ASSERT leaves only this lambda; run still goes on to return what request
            // gives.
            ASSERT_TRUE(view);
            original = view->originalSizeLabel()->text();
            widthShown = view->widthField()->lineEdit()->text();
            heightShown = view->heightField()->lineEdit()->text();
            drive(dialog, *view);
        });
        return SVGSizeDialogView::request(SVGSizeDialogState::forNaturalSize(naturalWidth, naturalHeight));
    }

    static void type(DialogNumberField* field, const QString& text)
    {
        // Selected so that the typed keys replace the old text instead of adding to it. The signal
        // is then sent by hand, since nothing here presses Return or moves the focus.
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
        emit field->lineEdit()->editingFinished();
    }

    QString title, original, widthShown, heightShown;
};

TEST_F(SVGSizeDialogViewTest, OpensWithTheNaturalSizeAndImportsTheLinkedSize)
{
    const std::optional<SVGImportSizeResult> result = run(640, 480, [](QDialog&, SVGSizeDialogView& view) {
        type(view.widthField(), QStringLiteral("320"));
        EXPECT_EQ(view.heightField()->lineEdit()->text(), QStringLiteral("240"));
        view.importButton()->click();
    });
    EXPECT_EQ(title, QStringLiteral("Import SVG"));
    EXPECT_EQ(original, QStringLiteral("640 x 480 pixels"));
    EXPECT_EQ(widthShown, QStringLiteral("640"));
    EXPECT_EQ(heightShown, QStringLiteral("480"));
    EXPECT_EQ(result, (SVGImportSizeResult{320, 240}));
}

TEST_F(SVGSizeDialogViewTest, ImportTakesTheHeightFromTheWidth)
{
    const std::optional<SVGImportSizeResult> result = run(100, 300, [](QDialog&, SVGSizeDialogView& view) {
        // 100 x 300 is one to three, so a height of 10 gives a width of 3.33, shown as 3. The
        // height is then taken from that whole width, 3 times 3, so 9 is imported and not the
        // typed 10.
        type(view.heightField(), QStringLiteral("10"));
        EXPECT_EQ(view.widthField()->lineEdit()->text(), QStringLiteral("3"));
        view.importButton()->click();
    });
    EXPECT_EQ(result, (SVGImportSizeResult{3, 9}));
}

TEST_F(SVGSizeDialogViewTest, ReturnImportsWhatIsBeingTyped)
{
    const std::optional<SVGImportSizeResult> result = run(640, 480, [](QDialog& dialog, SVGSizeDialogView& view) {
        dialog.show();
        view.widthField()->lineEdit()->setFocus();
        view.widthField()->lineEdit()->selectAll();
        QTest::keyClicks(view.widthField()->lineEdit(), QStringLiteral("64"));
        // No signal is sent by hand here, so Return alone has to take up the 64 and import; 64 /
        // 640 * 480 gives 48.
        QTest::keyClick(view.widthField()->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(result, (SVGImportSizeResult{64, 48}));
}

TEST_F(SVGSizeDialogViewTest, CancelAndEscapeGiveNothing)
{
    EXPECT_EQ(run(640, 480, [](QDialog&, SVGSizeDialogView& view) { view.cancelButton()->click(); }), std::nullopt);
    EXPECT_EQ(run(640, 480,
                  [](QDialog& dialog, SVGSizeDialogView&) {
                      dialog.show();
                      QTest::keyClick(&dialog, Qt::Key_Escape);
                  }),
              std::nullopt);
}

TEST_F(SVGSizeDialogViewTest, StepperAndRejectedTextKeepTheFieldsWhole)
{
    // 0.4 x 10.6 opens as 1 x 11, and the fields are linked by those whole numbers: a width of 2
    // gives 22, where 10.6 would give 21.
    const std::optional<SVGImportSizeResult> result = run(0.4, 10.6, [](QDialog&, SVGSizeDialogView& view) {
        EXPECT_EQ(view.widthField()->lineEdit()->text(), QStringLiteral("1"));
        view.widthField()->stepDownButton()->click(); // already at the stepper's minimum
        EXPECT_EQ(view.widthField()->lineEdit()->text(), QStringLiteral("1"));
        view.widthField()->stepUpButton()->click();
        EXPECT_EQ(view.widthField()->lineEdit()->text(), QStringLiteral("2"));
        EXPECT_EQ(view.heightField()->lineEdit()->text(), QStringLiteral("22"));
        type(view.heightField(), QStringLiteral("tall"));
        EXPECT_EQ(view.heightField()->lineEdit()->text(), QStringLiteral("22"));
        // The 0 is raised to 1, and the width for that height, 1/11, is raised to 1 too; the
        // height imported with it is 11 again.
        type(view.heightField(), QStringLiteral("0"));
        EXPECT_EQ(view.heightField()->lineEdit()->text(), QStringLiteral("1"));
        view.importButton()->click();
    });
    EXPECT_EQ(original, QStringLiteral("1 x 11 pixels"));
    EXPECT_EQ(result, (SVGImportSizeResult{1, 11}));
}

// The program's questions object asks the size of a vector image with this dialog.
TEST_F(SVGSizeDialogViewTest, TheWidgetQuestionsAskTheSizeWithThisDialog)
{
    // Set directly and not through run, because here the request has to come from the questions
    // object.
    ModalDialogRunner::setPresenterForTesting([](QDialog& dialog) {
        auto* view = dialog.findChild<SVGSizeDialogView*>();
        ASSERT_TRUE(view);
        view->importButton()->click();
    });
    WidgetUserQuestions questions;
    EXPECT_EQ(questions.runSVGSizeDialog(SVGSizeDialogState::forNaturalSize(12.4, 6)), (SVGImportSizeResult{12, 6}));
}

}
