#include "AppShellTestSupport.h"

#include "app/WindowFrameAutosave.h"

#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

namespace {

const QString frameName = QStringLiteral("Sablecrest.TestWindow");

bool hasStoredFrame(const QString& name) { return UserDefaults::snapshot().contains(name); }

struct ShownWindow {
    QRect geometry;
    bool maximized = false;
    QRect withDecorations;
    QRect available; // the screen's free area
};

// The helper's window at a display scale of its own: it comes up with the frame saved under
// frameName, in this run's user defaults, and then takes and saves `take` when given.
std::optional<ShownWindow> windowAtScale(const QString& scale, const QStringList& take = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), QStringList{QStringLiteral("window-frame"), frameName} + take);
    if (!child.waitForFinished(30'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    const QStringList numbers = QString::fromUtf8(child.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    if (numbers.size() != 13)
        return std::nullopt;
    auto rect = [&](int first) {
        return QRect(numbers[first].toInt(), numbers[first + 1].toInt(), numbers[first + 2].toInt(), numbers[first + 3].toInt());
    };
    return ShownWindow{rect(0), numbers[4] == QLatin1String("1"), rect(5), rect(9)};
}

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
        ASSERT_TRUE(waitUntil([] { return hasStoredFrame(frameName); }));
        EXPECT_EQ(autosave->name(), frameName);
        UserDefaults::flush();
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
    ASSERT_TRUE(waitUntil([] { return hasStoredFrame("Sablecrest.MainWindow"); }));

    // The next editor window, after the first was torn down without closing, is maximised again.
    model.reset();
    makeModel();
    open({shellProject("Two")});
    windows().showEditorWindow();
    settle();
    EXPECT_TRUE(windows().editorWindow()->isMaximized());
}

// A frame saved at one display scale comes back at another in device-independent pixels, as
// it was where the screen has room for it; else moved and made smaller just enough to lie on
// the screen. A maximised window is maximised again.
TEST_F(ShellTest, AWindowFrameSavedAtOneDisplayScaleComesBackAtAnother)
{
    const struct {
        const char* savedAt;
        const char* readAt;
        QRect frame; // none: maximised
    } cases[] = {
        {"1", "1.5", QRect(60, 70, 320, 240)},
        {"1.5", "2", QRect(30, 40, 300, 200)},
        {"2", "1", QRect(20, 30, 300, 200)},
        {"1", "2", QRect(300, 350, 700, 420)},
        {"1", "1.5", QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.savedAt << " to " << c.readAt << ", " << c.frame.x() << " " << c.frame.y()
                                        << " " << c.frame.width() << " x " << c.frame.height());
        clearPersistentState();
        const QStringList take = c.frame.isNull()
            ? QStringList{QStringLiteral("maximized")}
            : QStringList{QString::number(c.frame.x()), QString::number(c.frame.y()), QString::number(c.frame.width()),
                          QString::number(c.frame.height())};
        ASSERT_TRUE(windowAtScale(QString::fromLatin1(c.savedAt), take));
        const std::optional<ShownWindow> shown = windowAtScale(QString::fromLatin1(c.readAt));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->maximized, c.frame.isNull());
        if (c.frame.isNull())
            continue;
        EXPECT_TRUE(shown->available.contains(shown->withDecorations));
        const QSize decorations = shown->withDecorations.size() - shown->geometry.size();
        const QSize room = shown->available.size() - decorations;
        if (c.frame.width() <= room.width() && c.frame.height() <= room.height()) {
            EXPECT_EQ(shown->geometry, c.frame);
            continue;
        }
        // Decorations drawn in device pixels take another share of the room at another scale:
        // the window may fall short of the room by the decorations it had when it was saved.
        const QSize fitted = c.frame.size().boundedTo(room);
        EXPECT_LE(shown->geometry.width(), fitted.width());
        EXPECT_LE(shown->geometry.height(), fitted.height());
        EXPECT_GE(shown->geometry.width(), fitted.width() - 2 * decorations.width());
        EXPECT_GE(shown->geometry.height(), fitted.height() - 2 * decorations.height());
    }
}
