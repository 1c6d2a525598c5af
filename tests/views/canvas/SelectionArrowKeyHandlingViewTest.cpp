/*
 * Checks which arrow presses become nudges and which pass on to something else. Each test builds a
 * shown, active window with the button focused, sends keys to its widgets and compares the steps
 * the handler's callback has collected in order. The refusal tests change one condition at a time
 * and expect the list to stay empty, so a single wrongly taken key also fails the checks after it.
 */
#include "views/canvas/SelectionArrowKeyHandlingView.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct ArrowWindow {
    QWidget window;
    QPushButton* button = new QPushButton("B", &window);
    QLineEdit* field = new QLineEdit(&window);
    std::vector<QSizeF> nudges;
    // Comes last because its callback writes to `nudges`, and so that it is gone before `window`
    // deletes the button.
    SelectionArrowKeyHandlingView arrows{button, [this](QSizeF d) { nudges.push_back(d); }};

    ArrowWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(field);
        window.show();
        QApplication::setActiveWindow(&window);
        button->setFocus();
    }
};

}

TEST(SelectionArrowKeyHandlingViewTest, ArrowsReportStepsOfOneOrTwentyWithCtrl)
{
    ArrowWindow w;
    int shortcutRuns = 0;
    QAction action(&w.window);
    // The same key as one the handler takes: the count staying 0 shows that the nudge wins over
    // the window's shortcut.
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    w.window.addAction(&action);
    QObject::connect(&action, &QAction::triggered, [&] { ++shortcutRuns; });

    QTest::keyClick(w.button, Qt::Key_Left);
    QTest::keyClick(w.button, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(w.button, Qt::Key_Down);
    // The keypad flag does not count as a held modifier: the step is still (1, 0).
    QTest::keyClick(w.button, Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_EQ(w.nudges, (std::vector<QSizeF>{{-1, 0}, {0, -20}, {0, 1}, {1, 0}}));
    EXPECT_EQ(shortcutRuns, 0);
}

TEST(SelectionArrowKeyHandlingViewTest, KeysPassOnWhenRefused)
{
    ArrowWindow w;
    // Ctrl alone gives steps of 20, but Ctrl together with Shift is refused.
    for (Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier),
                                       Qt::KeyboardModifiers(Qt::MetaModifier),
                                       Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier)})
        QTest::keyClick(w.button, Qt::Key_Left, held);
    QTest::keyClick(w.button, Qt::Key_A);
    EXPECT_TRUE(w.nudges.empty());

    // Typing in a field: the field gets the arrow.
    w.field->setFocus();
    w.field->setText("ab");
    w.field->setCursorPosition(2);
    QTest::keyClick(w.field, Qt::Key_Left);
    EXPECT_EQ(w.field->cursorPosition(), 1);
    EXPECT_TRUE(w.nudges.empty());

    // Focus returns to the button, so that only the disabled state can account for the missing
    // nudge.
    w.button->setFocus();
    w.arrows.setEnabled(false);
    QTest::keyClick(w.button, Qt::Key_Left);
    EXPECT_TRUE(w.nudges.empty());
    // Enabled again, so that the next check depends on the active window alone.
    w.arrows.setEnabled(true);

    // Another window is active.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTest::keyClick(&other, Qt::Key_Left);
    QTest::keyClick(w.button, Qt::Key_Left);
    EXPECT_TRUE(w.nudges.empty());
}

// While a menu or a pop-up list is open the arrows walk through it. The editor window stays
// the active window meanwhile, so the key still reaches its widgets on the way.
TEST(SelectionArrowKeyHandlingViewTest, KeysPassOnWhileAMenuOrPopUpIsOpen)
{
    ArrowWindow w;
    QMenu menu(&w.window);
    menu.addAction(QStringLiteral("One"));
    menu.addAction(QStringLiteral("Two"));
    QComboBox combo(&w.window);
    combo.addItems({QStringLiteral("A"), QStringLiteral("B")});

    const std::vector<std::pair<const char*, std::function<void()>>> openers = {
        {"menu", [&] { menu.popup(w.window.mapToGlobal(QPoint(10, 10))); }},
        {"combo box list", [&] { combo.showPopup(); }},
    };
    for (const auto& [name, openPopUp] : openers) {
        SCOPED_TRACE(name);
        openPopUp();
        ASSERT_TRUE(QApplication::activePopupWidget());
        // Makes sure the editor window is active, so that the open pop-up, not an inactive window,
        // is what holds the nudges back.
        QApplication::setActiveWindow(&w.window);
        QTest::keyClick(w.button, Qt::Key_Right);
        QTest::keyClick(w.button, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_TRUE(w.nudges.empty());
        QApplication::activePopupWidget()->close();
        ASSERT_FALSE(QApplication::activePopupWidget());
    }

    // The list holds just this one step, so the arrows pressed while the pop-ups were open were
    // not saved up and reported later.
    QTest::keyClick(w.button, Qt::Key_Right);
    EXPECT_EQ(w.nudges, (std::vector<QSizeF>{{1, 0}})) << "closed again, the arrows nudge";
}
