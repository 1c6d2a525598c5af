/*
 * Runs the new project dialog with a presenter that does the user's part, then compares the width,
 * height and resolution returned. The fixture's run installs the presenter, notes the window
 * title, finds the view and hands both to the test's steps before the request returns. The steps
 * end the dialog by Create, Return, Cancel, Escape or closing. Values are cleaned on the way out
 * to whole numbers of at least one.
 */
#include "views/dialogs/ModalDialogRunner.h"
#include "views/dialogs/NewProjectDialogView.h"
#include "views/widgets/DialogNumberField.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

class NewProjectDialogViewTest : public ::testing::Test {
protected:
    // The presenter is static and captures the arguments of run by reference, so it must not stay
    // installed once the test is over.
    void TearDown() override { ModalDialogRunner::setPresenterForTesting(nullptr); }

    // The defaults 900, 620 and 96 are the values the expected results fall back on wherever a
    // test leaves a field alone.
    std::optional<NewProjectDialogResult> run(const std::function<void(QDialog&, NewProjectDialogView&)>& drive,
                                              double width = 900, double height = 620, double dpi = 96)
    {
        ModalDialogRunner::setPresenterForTesting([&](QDialog& dialog) {
            title = dialog.windowTitle();
            auto* view = dialog.findChild<NewProjectDialogView*>();
            // A failure here leaves the presenter only: the steps are skipped and the request goes
            // on to return.
            ASSERT_TRUE(view);
            drive(dialog, *view);
        });
        return NewProjectDialogView::request(width, height, dpi);
    }

    // Selecting first makes the keys replace the old text; a 0 typed after 900 would otherwise
    // read 9000.
    static void type(DialogNumberField* field, const QString& text)
    {
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }

    QString title;
};

TEST_F(NewProjectDialogViewTest, ReturnAtOnceGivesTheDefaults)
{
    const auto result = run([](QDialog& dialog, NewProjectDialogView& view) {
        dialog.show();
        view.widthField()->lineEdit()->setFocus();
        QTest::keyClick(view.widthField()->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(title, QStringLiteral("New Project"));
    EXPECT_EQ(result, (NewProjectDialogResult{900, 620, 96}));
}

TEST_F(NewProjectDialogViewTest, TypedValuesAreRoundedAndRaisedToOneWithoutAnUpperLimit)
{
    struct Case {
        QString typed;
        double expected;
    };
    // 1.4 rounds down to 1 and 2.5 rounds up to 3. Zero and -20 are raised to 1, while 250000
    // passes unchanged.
    const Case cases[] = {
        {QStringLiteral("0"), 1}, {QStringLiteral("-20"), 1}, {QStringLiteral("1.4"), 1},
        {QStringLiteral("2.5"), 3}, {QStringLiteral("250000"), 250000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto result = run([&](QDialog&, NewProjectDialogView& view) {
            type(view.widthField(), c.typed);
            type(view.resolutionField(), QStringLiteral("300"));
            // Neither Return nor Tab follows the typing, so the typed text has to count by the
            // time Create is clicked.
            view.createButton()->click();
        });
        EXPECT_EQ(result, (NewProjectDialogResult{c.expected, 620, 300}));
    }
}

TEST_F(NewProjectDialogViewTest, TextThatIsNoSizeLeavesTheFieldAsItWas)
{
    // Qt's text to double conversion accepts inf and nan, so being parseable is not enough for a
    // text to count as a size.
    for (const QString& typed : {QStringLiteral("inf"), QStringLiteral("nan"), QStringLiteral("wide")}) {
        SCOPED_TRACE(typed.toStdString());
        const auto result = run([&](QDialog&, NewProjectDialogView& view) {
            type(view.widthField(), typed);
            view.createButton()->click();
        });
        EXPECT_EQ(result, (NewProjectDialogResult{900, 620, 96}));
    }
}

TEST_F(NewProjectDialogViewTest, UnroundedDefaultsAndNonNumbersAreCleanedOnCreate)
{
    // NaN becomes 1, 0.5 rounds to 1 and 71.5 rounds to 72. The request below shows that untouched
    // defaults get the same treatment: 640.6 gives 641 and 480.4 gives 480.
    EXPECT_EQ(NewProjectDialogView::result(std::numeric_limits<double>::quiet_NaN(), 0.5, 71.5),
              (NewProjectDialogResult{1, 1, 72}));
    const auto result = run([](QDialog&, NewProjectDialogView& view) { view.createButton()->click(); }, 640.6,
                            480.4, 72);
    EXPECT_EQ(result, (NewProjectDialogResult{641, 480, 72}));
}

TEST_F(NewProjectDialogViewTest, TextThatIsNotANumberKeepsTheValue)
{
    const auto result = run([](QDialog&, NewProjectDialogView& view) {
        type(view.heightField(), QStringLiteral("tall"));
        view.createButton()->click();
    });
    EXPECT_EQ(result, (NewProjectDialogResult{900, 620, 96}));
}

TEST_F(NewProjectDialogViewTest, CancelEscapeAndClosingGiveNothing)
{
    EXPECT_EQ(run([](QDialog&, NewProjectDialogView& view) { view.cancelButton()->click(); }), std::nullopt);
    EXPECT_EQ(run([](QDialog& dialog, NewProjectDialogView&) {
                  dialog.show();
                  QTest::keyClick(&dialog, Qt::Key_Escape);
              }),
              std::nullopt);
    EXPECT_EQ(run([](QDialog& dialog, NewProjectDialogView&) { dialog.close(); }), std::nullopt);
}

TEST_F(NewProjectDialogViewTest, TheStepperChangesTheValueByOne)
{
    // One press each way: 900 goes up to 901 and 620 down to 619, while the resolution stays at
    // 96.
    const auto result = run([](QDialog&, NewProjectDialogView& view) {
        view.widthField()->stepUpButton()->click();
        view.heightField()->stepDownButton()->click();
        view.createButton()->click();
    });
    EXPECT_EQ(result, (NewProjectDialogResult{901, 619, 96}));
}

}
