/*
 * Drives the align dialog through its real request call, with the modal loop replaced by a list of
 * steps, and compares the previews it sends and the action it returns. The fixture's run joins the
 * two: the steps click buttons while request is still running, each preview lands in previews, and
 * the final choice comes back as run's result, empty when the dialog was left without applying.
 */
#include "DialogTestSupport.h"

#include "views/dialogs/AlignObjectDialogView.h"
#include "views/widgets/SymbolTileButton.h"

#include <QPushButton>

#include <vector>

namespace {

class AlignObjectDialogViewTest : public DialogTest {
protected:
    std::optional<AlignObjectAction> run(const std::function<void(QDialog&, AlignObjectDialogView&)>& steps)
    {
        return drive<AlignObjectDialogView, AlignObjectAction>(
            [&] { return AlignObjectDialogView::request([this](AlignObjectAction action) { previews.push_back(action); }); },
            steps);
    }
    std::vector<AlignObjectAction> previews;
};

TEST_F(AlignObjectDialogViewTest, EveryClickPreviewsAndApplyReturnsTheLastChoice)
{
    using A = AlignObjectAction;
    const auto result = run([this](QDialog&, AlignObjectDialogView& view) {
        // Nothing is chosen at first, so there is nothing to apply until an action button is
        // clicked.
        EXPECT_FALSE(view.applyButton()->isEnabled());
        view.actionButton(A::center)->click();
        view.actionButton(A::topLeft)->click();
        view.actionButton(A::topLeft)->click(); // the chosen one again previews again
        EXPECT_TRUE(view.applyButton()->isEnabled());
        // Only the chosen button is drawn highlighted, not the one chosen before.
        for (A action : enumAllCases<A>())
            EXPECT_EQ(view.actionButton(action)->isCurrent(), action == A::topLeft) << rawValue(action).toStdString();
        // Three clicks give three previews, the repeated topLeft included, so the list isn't
        // reduced to changes.
        EXPECT_EQ(previews, (std::vector<A>{A::center, A::topLeft, A::topLeft}));
        view.applyButton()->click();
    });
    EXPECT_EQ(windowTitle, QStringLiteral("Align Object"));
    EXPECT_EQ(result, A::topLeft);
}

TEST_F(AlignObjectDialogViewTest, EachButtonShowsItsActionsSymbolAndTitle)
{
    run([](QDialog&, AlignObjectDialogView& view) {
        for (AlignObjectAction action : enumAllCases<AlignObjectAction>()) {
            const SymbolTileButton* button = view.actionButton(action);
            EXPECT_EQ(button->symbolName(), symbolName(action));
            EXPECT_TRUE(button->toolTip().contains(title(action)));
        }
        EXPECT_TRUE(view.actionButton(AlignObjectAction::verticalMiddle)->toolTip().contains("Center Vertically"));
        view.cancelButton()->click();
    });
}

TEST_F(AlignObjectDialogViewTest, ReturnBeforeAnyChoiceKeepsTheDialogOpen)
{
    const auto result = run([this](QDialog& dialog, AlignObjectDialogView& view) {
        dialog.show();
        // With no choice made, Return must neither close the dialog nor preview. After the click
        // below, the same key ends it with verticalBottom.
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(previews.empty());
        view.actionButton(AlignObjectAction::verticalBottom)->click();
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    EXPECT_EQ(result, AlignObjectAction::verticalBottom);
}

TEST_F(AlignObjectDialogViewTest, CancelEscapeAndClosingReturnNothing)
{
    // Each ending first clicks center, which shows that a choice already made is dropped unless it
    // is applied.
    const std::function<void(QDialog&, AlignObjectDialogView&)> endings[] = {
        [](QDialog&, AlignObjectDialogView& view) {
            view.actionButton(AlignObjectAction::center)->click();
            view.cancelButton()->click();
        },
        [](QDialog& dialog, AlignObjectDialogView& view) {
            dialog.show();
            view.actionButton(AlignObjectAction::center)->click();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [](QDialog& dialog, AlignObjectDialogView& view) {
            // QDialog turns a close into a reject only while it is visible, so it has to be shown
            // first.
            dialog.show();
            view.actionButton(AlignObjectAction::center)->click();
            dialog.close();
        },
    };
    for (const auto& ending : endings)
        EXPECT_EQ(run(ending), std::nullopt);
}

}
