#include "AppShellTestSupport.h"

#include "app/WindowFrameAutosave.h"

#include <QWidget>

namespace {

const QString frameName = QStringLiteral("Sablecrest.TestWindow");

bool hasStoredFrame(const QString& name) { return UserDefaults::open()->contains(name); }

}

TEST_F(ShellTest, AWindowFrameIsWrittenWhileTheWindowIsOpenAndComesBackInTheNextWindow)
{
    const QRect frame(60, 70, 320, 240);
    {
        QWidget window;
        window.resize(200, 150);
        auto* autosave = new WindowFrameAutosave(&window, frameName);
        window.show();
        settle();
        window.setGeometry(frame);
        // Written once the window holds still, without waiting for a close: a program that is
        // killed never gets one.
        ASSERT_TRUE(waitUntil([] { return hasStoredFrame(frameName); }, WindowFrameAutosave::settleMs * 10));
        EXPECT_EQ(autosave->name(), frameName);
        UserDefaults::open()->sync();
    }
    QWidget next;
    next.resize(200, 150);
    new WindowFrameAutosave(&next, frameName);
    next.show();
    settle();
    EXPECT_EQ(next.geometry(), frame);
}

TEST_F(ShellTest, AFrameThatCannotBeReadLeavesTheWindowAsItWasMade)
{
    UserDefaults::setValue(frameName, QByteArray("not a frame"));
    QWidget window;
    window.resize(210, 160);
    new WindowFrameAutosave(&window, frameName);
    EXPECT_EQ(window.size(), QSize(210, 160));
}

TEST_F(ShellTest, TheEditorWindowKeepsItsFrameUnderItsAutosaveName)
{
    makeModel();
    open({shellProject("One")});
    windows().showEditorWindow();
    QMainWindow* editor = windows().editorWindow();
    ASSERT_NE(editor, nullptr);
    const auto autosaves = editor->findChildren<WindowFrameAutosave*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(autosaves.size(), 1);
    EXPECT_EQ(autosaves.front()->name(), "Sablecrest.MainWindow");
    editor->showMaximized();
    ASSERT_TRUE(waitUntil([] { return hasStoredFrame("Sablecrest.MainWindow"); }, WindowFrameAutosave::settleMs * 10));

    // The next editor window, after the first was torn down without closing, is maximised again.
    model.reset();
    makeModel();
    open({shellProject("Two")});
    windows().showEditorWindow();
    settle();
    EXPECT_TRUE(windows().editorWindow()->isMaximized());
}
