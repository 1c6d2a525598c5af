/*
 * Checks how the modal runner turns the end of a dialog into an optional value. The helper
 * installs a presenter that acts on the dialog while the request is in progress, then makes a
 * request whose view has two buttons wired to the finish and cancel callbacks. Finishing gives the
 * number; cancelling, Escape and closing give nothing, and the first answer stands.
 */
#include "views/dialogs/ModalDialogRunner.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

namespace {

// A small dialog view with an OK button that finishes with 42 and a Cancel button.
struct Buttons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

// The installed presenter captures the arguments by reference. That holds because it is removed
// again before this function returns.
std::optional<int> requestWith(const ModalDialogRunner::Presenter& presenter, QDialog** seen = nullptr)
{
    ModalDialogRunner::setPresenterForTesting([&](QDialog& dialog) {
        if (seen)
            *seen = &dialog;
        presenter(dialog);
    });
    const std::optional<int> result = ModalDialogRunner::request<int>(
        QStringLiteral("Numbers"), QSize(300, 120), [](std::function<void(int)> finish, std::function<void()> cancel) {
            auto* view = new QWidget;
            auto* ok = new QPushButton(QStringLiteral("OK"), view);
            // The names let a presenter, which is handed just the dialog, find the buttons again.
            ok->setObjectName(QStringLiteral("ok"));
            // Makes Return press this button, which the last test depends on.
            ok->setDefault(true);
            auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), view);
            cancelButton->setObjectName(QStringLiteral("cancel"));
            // The callbacks are copied into the connections, since the parameters end when this
            // builder returns. The view as context drops the connections along with it.
            QObject::connect(ok, &QPushButton::clicked, view, [finish] { finish(42); });
            QObject::connect(cancelButton, &QPushButton::clicked, view, [cancel] { cancel(); });
            return view;
        });
    // The presenter is static state of the runner, so leaving it in place would let a later
    // request call a lambda with dangling references.
    ModalDialogRunner::setPresenterForTesting(nullptr);
    return result;
}

QPushButton* button(QDialog& dialog, const char* name) { return dialog.findChild<QPushButton*>(QLatin1String(name)); }

TEST(ModalDialogRunner, FinishingReturnsTheValue)
{
    QDialog* seen = nullptr;
    // Copied out while the dialog exists. The optionals stay empty if the presenter never ran,
    // which an empty title alone would not reveal.
    std::optional<QString> title;
    std::optional<QSize> size;
    std::optional<Qt::WindowModality> modality;
    const std::optional<int> result = requestWith(
        [&](QDialog& dialog) {
            title = dialog.windowTitle();
            size = dialog.size();
            modality = dialog.windowModality();
            button(dialog, "ok")->click();
            // A second answer after the first changes nothing.
            button(dialog, "cancel")->click();
        },
        &seen);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(title, QStringLiteral("Numbers"));
    ASSERT_TRUE(size);
    // The requested size is a lower bound, so a layout that needs more room may have it.
    EXPECT_GE(size->width(), 300);
    EXPECT_GE(size->height(), 120);
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

TEST(ModalDialogRunner, CancelEscapeAndClosingReturnNothing)
{
    EXPECT_EQ(requestWith([](QDialog& dialog) { button(dialog, "cancel")->click(); }), std::nullopt);
    EXPECT_EQ(requestWith([](QDialog& dialog) {
                  dialog.show();
                  QTest::keyClick(&dialog, Qt::Key_Escape);
              }),
              std::nullopt);
    EXPECT_EQ(requestWith([](QDialog& dialog) {
                  dialog.show();
                  dialog.close();
                  // A late finish after the window closed is ignored.
                  button(dialog, "ok")->click();
              }),
              std::nullopt);
}

TEST(ModalDialogRunner, ReturnFinishesWithTheDefaultButton)
{
    EXPECT_EQ(requestWith([](QDialog& dialog) {
                  dialog.show();
                  QTest::keyClick(&dialog, Qt::Key_Return);
              }),
              42);
}

}
