#include "views/canvas/CanvasScrollBarStyle.h"

#include "CanvasTestSupport.h"
#include "common/QtPoolHeld.h"
#include "tools/CanvasSelectionTestSupport.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct StyledBar {
    std::unique_ptr<CanvasScrollBarStyle> style;
    std::unique_ptr<QScrollBar> bar;

    StyledBar(Qt::Orientation orientation, int length, int maximum, int page,
              CanvasScrollBarStyle::Track track = CanvasScrollBarStyle::Track::filled)
        : style(std::make_unique<CanvasScrollBarStyle>(nullptr, track))
        , bar(std::make_unique<QScrollBar>(orientation))
    {
        bar->setStyle(style.get());
        bar->resize(orientation == Qt::Horizontal ? QSize(length, 14) : QSize(14, length));
        bar->setRange(0, maximum);
        bar->setPageStep(page);
    }

    QRect part(QStyle::SubControl subControl) const
    {
        QStyleOptionSlider option;
        option.initFrom(bar.get());
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = option.sliderValue = bar->value();
        option.upsideDown = false;
        return style->subControlRect(QStyle::CC_ScrollBar, &option, subControl, bar.get());
    }
};

}

// The knob takes the page's share of the track (never less than the style's smallest knob) and
// lies where the value is; the pages before and after it fill the rest; there are no arrow buttons.
TEST(CanvasScrollBarStyleTest, TheKnobIsThePagesShareOfTheTrackAtTheValue)
{
    const int smallest = CanvasScrollBarStyle().pixelMetric(QStyle::PM_ScrollBarSliderMin);
    ASSERT_GT(smallest, 0);
    const struct {
        Qt::Orientation orientation;
        int length, maximum, page, value;
        int knobStart, knobLength;
    } cases[] = {
        {Qt::Horizontal, 400, 300, 100, 0, 0, 100},
        {Qt::Horizontal, 400, 300, 100, 150, 150, 100},
        {Qt::Horizontal, 400, 300, 100, 300, 300, 100},
        {Qt::Vertical, 300, 100, 200, 50, 50, 200},
        {Qt::Horizontal, 400, 1'000'000, 100, 1'000'000, 400 - smallest, smallest},
        {Qt::Horizontal, 400, 2'000'000'000, 2'000'000'000, 0, 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " long, 0 ... " << c.maximum << ", page " << c.page << " at "
                                        << c.value);
        StyledBar f(c.orientation, c.length, c.maximum, c.page);
        f.bar->setValue(c.value);
        const bool horizontal = c.orientation == Qt::Horizontal;
        const QRect knob = f.part(QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(horizontal ? knob.x() : knob.y(), c.knobStart);
        EXPECT_EQ(horizontal ? knob.width() : knob.height(), c.knobLength);
        const QRect before = f.part(QStyle::SC_ScrollBarSubPage);
        const QRect after = f.part(QStyle::SC_ScrollBarAddPage);
        EXPECT_EQ(horizontal ? before.width() : before.height(), c.knobStart);
        EXPECT_EQ(horizontal ? after.width() : after.height(), c.length - c.knobStart - c.knobLength);
        for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            EXPECT_FALSE(f.part(arrow).isValid());
    }
}

// The bar answers the pointer through those parts: the knob dragged along the track scrolls in
// proportion, a press on the track past the knob pages towards it, and the knob is drawn darker
// than the track.
TEST(CanvasScrollBarStyleTest, TheKnobDragsAndTheTrackPages)
{
    StyledBar f(Qt::Horizontal, 400, 300, 100);
    f.bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.bar.get()));
    const QPoint knob = f.part(QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(f.bar.get(), Qt::LeftButton, {}, knob);
    QTest::mouseMove(f.bar.get(), knob + QPoint(60, 0));
    QTest::mouseRelease(f.bar.get(), Qt::LeftButton, {}, knob + QPoint(60, 0));
    EXPECT_EQ(f.bar->value(), 60) << "300 of range over 300 pixels of travel";

    f.bar->setValue(0);
    QTest::mouseClick(f.bar.get(), Qt::LeftButton, {}, QPoint(350, 7));
    EXPECT_GT(f.bar->value(), 0);

    f.bar->setValue(0);
    const QImage drawn = f.bar->grab().toImage();
    EXPECT_LT(qGray(drawn.pixel(50, 7)), qGray(drawn.pixel(300, 7)) - 30);
}

TEST(CanvasScrollBarStyleTest, BothOfTheCanvasScrollBarsUseIt)
{
    SelectionCanvas f(400, 300, QSize(300, 200), 2);
    EXPECT_NE(qobject_cast<CanvasScrollBarStyle*>(f.view->horizontalScrollBar()->style()), nullptr);
    EXPECT_NE(qobject_cast<CanvasScrollBarStyle*>(f.view->verticalScrollBar()->style()), nullptr);
}

// A tall bar, on the canvas or in a panel's list, repaints as its knob moves without handing a fill
// to Qt's thread pool, whose threads cost more to wake than the fill. A panel's bar has no track of
// its own: beside the knob the panel shows through.
TEST(CanvasScrollBarStyleTest, ATallBarRepaintsWithoutWaitingForQtsThreadPool)
{
    using Track = CanvasScrollBarStyle::Track;
    for (const Track track : {Track::filled, Track::none}) {
        SCOPED_TRACE(track == Track::filled ? "filled track" : "no track");
        StyledBar f(Qt::Vertical, 320, 400, 300, track);
        QImage drawn(f.bar->size() * 2, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(2);
        drawn.fill(Qt::transparent);
        f.bar->render(&drawn, {}, {}, QWidget::DrawChildren);
        const QRect knob = f.part(QStyle::SC_ScrollBarSlider);
        ASSERT_GT(knob.height(), 100);
        EXPECT_GT(qAlpha(drawn.pixel(QPoint(7, knob.center().y()) * 2)), 0) << "the knob";
        const int besideKnob = qAlpha(drawn.pixel(QPoint(7, 310) * 2));
        if (track == Track::none)
            EXPECT_EQ(besideKnob, 0);
        else
            EXPECT_EQ(besideKnob, 255);

        f.bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.bar.get()));
        QApplication::processEvents();
        const QtPoolHeld held;
        for (const int value : {60, 200, 0}) {
            f.bar->setValue(value);
            QApplication::processEvents();
        }
        EXPECT_FALSE(held.timedOut());
    }
}
