#include "AppShellTestSupport.h"

#include "models/png/PngCodec.h"
#include "services/platform/BusyCursor.h"
#include "services/platform/PointerNotingQuestions.h"

#include <QEventLoop>
#include <QImage>
#include <QPaintEvent>
#include <QWidget>

#include <limits>

// The first paints of what an opening shows decode it (a photo's first levels, its tab's
// thumbnail) and hold the window's thread as the opening did: the busy pointer stays up until
// they are done, and goes once the events waiting then are handled.
namespace {

// Notes the pointer as each widget paints.
class PaintPointers : public QObject {
public:
    std::vector<std::string> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            seen.push_back(shownPointer());
        return false;
    }
};

TEST(BusyCursorThroughWaitingEvents, APaintWaitingWhenItIsAskedForSeesTheBusyPointer)
{
    QWidget widget;
    widget.resize(40, 30);
    widget.show();
    settle();
    PaintPointers paints;
    widget.installEventFilter(&paints);

    widget.update();
    BusyCursor::untilWaitingEventsAreHandled();
    EXPECT_EQ(shownPointer(), "busy");
    ASSERT_TRUE(waitUntil([&] { return !paints.seen.empty() && shownPointer() == "normal"; }));
    EXPECT_EQ(paints.seen, std::vector<std::string>{"busy"});
}

class OpeningBusyPointerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        panels = std::make_shared<PointerNotingQuestions>(log);
        ASSERT_TRUE(dir.isValid());
        QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgb(200, 60, 20));
        ASSERT_TRUE(image.save(dir.filePath("photo.png")));
        QFile broken(dir.filePath("broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an image");
        QFile svg(dir.filePath("drawing.svg"));
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20"/></svg>)");
        // Answered in an event loop of its own, as the size dialog is: it handles every event
        // waiting before it ends.
        panels->svgSizeAnswer = [](const SVGSizeDialogState&) {
            QEventLoop dialog;
            EventAtTheBack end([&dialog] { dialog.quit(); });
            dialog.exec();
            return std::optional<SVGImportSizeResult>({40, 20});
        };
    }

    // Runs something once the events waiting have been handled: its event is posted at the lowest
    // priority there is, behind them.
    class EventAtTheBack : public QObject {
    public:
        explicit EventAtTheBack(std::function<void()> action)
            : action_(std::move(action))
        {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), std::numeric_limits<int>::min());
        }

    protected:
        bool event(QEvent* event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            action_();
            return true;
        }

    private:
        std::function<void()> action_;
    };

    PointerLog log;
    QTemporaryDir dir;
};

TEST_F(OpeningBusyPointerTest, AnOpeningKeepsTheBusyPointerThroughItsFirstPaintsAndAsksWithTheNormalOne)
{
    struct Case {
        const char* name;
        bool editorOpen; // a project is shown already
        std::function<void(AppDelegate&)> open;
        bool shows;                         // a project, else an alert after the current event
        std::vector<std::string> questions;
    };
    const Case cases[] = {
        {"handed over to the editor", true,
         [this](AppDelegate& d) { d.openFiles({dir.filePath("photo.png")}); }, true, {}},
        {"handed over to the welcome window", false,
         [this](AppDelegate& d) { d.openFiles({dir.filePath("photo.png")}); }, true, {}},
        {"named at start", false,
         [this](AppDelegate& d) { d.openFilesAtStart({dir.filePath("photo.png")}); }, true, {}},
        {"dropped on the welcome window", false,
         [this](AppDelegate&) {
             QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::blue);
             windows().openImageAsNewProject(PastedImage{*PngCodec::encode(image), 48, 32, std::nullopt, std::nullopt});
         },
         true, {}},
        {"an SVG handed over, its size asked", false,
         [this](AppDelegate& d) { d.openFiles({dir.filePath("drawing.svg")}); }, true, {"SVG size: normal"}},
        {"handed over and unreadable", false,
         [this](AppDelegate& d) { d.openFiles({dir.filePath("broken.png")}); }, false, {"alert: normal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        makeModel();
        if (c.editorOpen)
            open({shellProject(QStringLiteral("Restored"))});
        AppDelegate delegate(*model);
        delegate.didFinishLaunching();
        windows().closeGuideWindow();
        settle();
        PaintPointers paints;
        qApp->installEventFilter(&paints);

        const QString statusBefore = store().statusMessage();
        c.open(delegate);
        // A drop is taken after the current event.
        ASSERT_TRUE(waitUntil([&] { return store().statusMessage() != statusBefore; }));
        ASSERT_TRUE(waitUntil([&] { return shownPointer() == "normal" && log.entries.size() == c.questions.size(); }));
        settle();
        qApp->removeEventFilter(&paints);
        if (c.shows) {
            ASSERT_FALSE(paints.seen.empty());
            EXPECT_EQ(paints.seen.front(), "busy") << "the first paint after the opening";
        }
        EXPECT_EQ(log.entries, c.questions);
        EXPECT_EQ(shownPointer(), "normal");
    }
}

}
