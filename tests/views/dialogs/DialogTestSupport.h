#pragma once

#include "views/widgets/DialogNumberField.h"
#include "views/dialogs/ModalDialogRunner.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <functional>
#include <optional>

// Runs a dialog's request with the modal loop replaced by `drive`, which gets the built
// dialog and its view. The locale is fixed to US English, so digits read the same on every
// machine.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        ModalDialogRunner::setPresenterForTesting(nullptr);
        QLocale::setDefault(savedLocale_);
    }

    template <typename View, typename Result>
    std::optional<Result> drive(const std::function<std::optional<Result>()>& request,
                                const std::function<void(QDialog&, View&)>& steps)
    {
        ModalDialogRunner::setPresenterForTesting([&](QDialog& dialog) {
            windowTitle = dialog.windowTitle();
            windowSize = dialog.size();
            auto* view = dialog.findChild<View*>();
            ASSERT_TRUE(view);
            steps(dialog, *view);
        });
        return request();
    }

    // Types into the field and leaves it, as the user does.
    static void type(DialogNumberField* field, const QString& text)
    {
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
        emit field->lineEdit()->editingFinished();
    }

    QString windowTitle;
    QSize windowSize;

private:
    QLocale savedLocale_;
};
