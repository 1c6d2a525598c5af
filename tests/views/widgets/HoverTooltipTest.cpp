#include "views/widgets/HoverTooltip.h"

#include "common/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int testDelayMs = 60;

class HoverTooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HoverTooltip::setShowDelayForTesting(testDelayMs);
        window.resize(400, 300);
        control = new QPushButton(QStringLiteral("Brush"), &window);
        control->setGeometry(100, 120, 40, 30);
        window.show();
        tip = HoverTooltip::install(control, QStringLiteral("Brush size"),
                                    QStringLiteral("Sets how wide the brush paints."), HoverTooltipPlacement::below);
    }
    void TearDown() override { HoverTooltip::setShowDelayForTesting(0); }

    void enter()
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(control, &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(control, &event);
    }
    QWidget window;
    QPushButton* control = nullptr;
    HoverTooltip* tip = nullptr;
};

// The bubble comes only when the wait ends; while no wait is pending and none is showing, none
// can come later: so nothing here waits on the clock to see that something does not happen.
TEST_F(HoverTooltipTest, ShowsOnlyAfterTheFullWaitAndHidesOnLeave)
{
    enter();
    EXPECT_TRUE(tip->isHovering());
    EXPECT_TRUE(tip->hasPendingShow());
    EXPECT_FALSE(tip->isShowing()) << "nothing before the wait is over";

    ASSERT_TRUE(waitUntil([&] { return tip->isShowing(); }));
    EXPECT_FALSE(tip->hasPendingShow());
    ASSERT_NE(tip->bubble(), nullptr);
    EXPECT_TRUE(tip->bubble()->isVisible());
    EXPECT_TRUE(tip->bubble()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks pass through";
    EXPECT_TRUE(tip->bubble()->windowFlags().testFlag(Qt::WindowTransparentForInput));

    leave();
    EXPECT_FALSE(tip->isHovering());
    EXPECT_FALSE(tip->isShowing());
    EXPECT_EQ(tip->bubble(), nullptr) << "the shown bubble is on its way out";
}

TEST_F(HoverTooltipTest, AShortVisitShowsNothingAndReenteringRestartsTheWait)
{
    // A visit that ends before the wait (no event is run in between, so the wait cannot end
    // first): the wait ends with it, so no bubble comes later.
    enter();
    ASSERT_TRUE(tip->hasPendingShow());
    leave();
    EXPECT_FALSE(tip->hasPendingShow());
    EXPECT_FALSE(tip->isShowing()) << "a visit shorter than the wait never shows the bubble";

    // Out and in again: a fresh wait from the second entry, which ends in the bubble.
    enter();
    leave();
    enter();
    EXPECT_TRUE(tip->hasPendingShow());
    EXPECT_FALSE(tip->isShowing());
    EXPECT_TRUE(waitUntil([&] { return tip->isShowing(); }));
}

TEST_F(HoverTooltipTest, HidingTheControlDropsTheBubbleAndThePendingShow)
{
    enter();
    ASSERT_TRUE(waitUntil([&] { return tip->isShowing(); }));
    QPointer<QWidget> bubble = tip->bubble();
    control->hide();
    EXPECT_FALSE(tip->isShowing());
    EXPECT_TRUE(bubble.isNull()) << "gone at once, without a fade";

    control->show();
    enter();
    ASSERT_TRUE(tip->hasPendingShow());
    control->hide();
    EXPECT_FALSE(tip->hasPendingShow()) << "a removed control brings no bubble up later";
    EXPECT_FALSE(tip->isShowing());
}

TEST_F(HoverTooltipTest, TheBubbleIsFixedWidthWithAOneLineTitleAndAWrappedDescription)
{
    const QString longTitle(80, QLatin1Char('W'));
    const QString longText = QStringLiteral("A description long enough to need several lines inside the bubble, "
                                            "which grows in height rather than in width.");
    tip->setTexts(longTitle, QStringLiteral("Short."));
    enter();
    ASSERT_TRUE(waitUntil([&] { return tip->isShowing(); }));
    const int shortHeight = tip->bubble()->height();
    EXPECT_EQ(tip->bubble()->width(), HoverTooltip::bubbleWidth);
    const QList<QLabel*> labels = tip->bubble()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0]->text().endsWith(QChar(0x2026))) << "a long title is cut to one line";
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);

    tip->setTexts(QStringLiteral("Title"), longText);
    ASSERT_TRUE(tip->isShowing());
    EXPECT_EQ(tip->bubble()->width(), HoverTooltip::bubbleWidth);
    EXPECT_GT(tip->bubble()->height(), shortHeight) << "the description wraps and the bubble grows";
}

TEST_F(HoverTooltipTest, AMenuOpenedFromTheControlEndsTheBubbleForGood)
{
    // A group of controls explained as one, with a drop-down inside it.
    auto* group = new QWidget(&window);
    group->setGeometry(200, 40, 160, 30);
    auto* menu = new QComboBox(group);
    menu->addItems({QStringLiteral("Rectangle"), QStringLiteral("Ellipse")});
    menu->setGeometry(0, 0, 150, 26);
    group->show();
    HoverTooltip* groupTip = HoverTooltip::install(group, QStringLiteral("Shape Options"), QStringLiteral("Shapes."),
                                                   HoverTooltipPlacement::below);
    QEnterEvent entered(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(group, &entered);
    ASSERT_TRUE(waitUntil([&] { return groupTip->isShowing(); }));

    // The menu takes the pointer: the group never hears that it was left.
    menu->showPopup();
    EXPECT_FALSE(groupTip->isShowing());
    EXPECT_EQ(groupTip->bubble(), nullptr);
    menu->hidePopup();
    EXPECT_FALSE(groupTip->hasPendingShow()) << "no bubble may come back by itself";
    EXPECT_FALSE(groupTip->isShowing());

    // A click elsewhere ends a bubble too; the next visit brings it back.
    QApplication::sendEvent(group, &entered);
    ASSERT_TRUE(waitUntil([&] { return groupTip->isShowing(); }));
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_FALSE(groupTip->isShowing());
}

TEST(HoverTooltipGeometry, EachPlacementPutsTheBubbleWhereItBelongs)
{
    const QRect control(100, 200, 40, 30); // right edge 139, bottom edge 229
    const QSize bubble(214, 50);
    struct Case {
        HoverTooltipPlacement placement;
        QPoint topLeft;
    };
    const Case cases[] = {
        // Centres in line; top 32 below the control's top.
        {HoverTooltipPlacement::below, {100 + (40 - 214) / 2, 232}},
        // Centres in line; bottom 32 above the control's bottom (230 - 32 - 50).
        {HoverTooltipPlacement::above, {100 + (40 - 214) / 2, 148}},
        {HoverTooltipPlacement::aboveLeading, {100, 148}},
        // Right edges in line: 140 - 214.
        {HoverTooltipPlacement::aboveTrailing, {-74, 148}},
        // Left edge 34 right of the control's, vertical centres in line: 200 + (30 - 50) / 2.
        {HoverTooltipPlacement::trailing, {134, 190}},
    };
    for (const Case& c : cases) {
        const QRect frame = HoverTooltip::bubbleGeometry(control, bubble, c.placement);
        EXPECT_EQ(frame.topLeft(), c.topLeft) << int(c.placement);
        EXPECT_EQ(frame.size(), bubble);
    }
}

}
