/*
 * Checks when an Escape handler attached to a text field takes the key, using two windows open at
 * once, each with its own handler and counter. The counters are not reset between steps, so the
 * first window's 1 must survive the modified, disabled and other-window presses that follow.
 */
#include "views/canvas/EscapeKeyHandlingView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct EscapeWindow {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    int escapes = 0;
    // Declared last so that it is destroyed first, before `window` deletes the field it was given.
    EscapeKeyHandlingView escape{field, [this] { ++escapes; }};

    EscapeWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        window.show();
    }
};

}

TEST(EscapeKeyHandlingViewTest, BareEscapeIsTakenOnlyInItsOwnActiveWindow)
{
    EscapeWindow a;
    EscapeWindow b;
    int shortcutRuns = 0;
    QAction drop(&a.window);
    drop.setShortcut(Qt::Key_Escape);
    a.window.addAction(&drop);
    QObject::connect(&drop, &QAction::triggered, [&] { ++shortcutRuns; });

    QApplication::setActiveWindow(&a.window);
    a.field->setFocus();
    a.field->setText("kept");
    QTest::keyClick(a.field, Qt::Key_Escape);
    EXPECT_EQ(a.escapes, 1);
    EXPECT_EQ(b.escapes, 0);
    EXPECT_EQ(shortcutRuns, 0);

    // Escape with a modifier is not counted, and A is typed after the existing text, so "kept"
    // becomes "kepta".
    for (Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        QTest::keyClick(a.field, Qt::Key_Escape, held);
    QTest::keyClick(a.field, Qt::Key_A);
    EXPECT_EQ(a.escapes, 1);
    EXPECT_EQ(a.field->text(), "kepta");

    a.escape.setEnabled(false);
    QTest::keyClick(a.field, Qt::Key_Escape);
    EXPECT_EQ(a.escapes, 1);

    QApplication::setActiveWindow(&b.window);
    b.field->setFocus();
    QTest::keyClick(b.field, Qt::Key_Escape);
    EXPECT_EQ(b.escapes, 1);
    EXPECT_EQ(a.escapes, 1);
}
