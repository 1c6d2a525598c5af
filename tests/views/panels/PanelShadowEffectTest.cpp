#include "common/QtPoolHeld.h"
#include "models/PaintHistory.h"
#include "views/panels/HistoryRow.h"
#include "views/panels/PanelChrome.h"
#include "views/panels/PanelShadowEffect.h"

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

struct Panel : QWidget {
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        PanelChrome::paintBackground(painter, *this, true);
    }
};

// A panel that draws its chrome from a kept picture, as the tall panels do.
struct KeptPanel : QWidget {
    using QWidget::QWidget;
    PanelChrome::KeptChrome chrome;
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        chrome.draw(painter, *this, [&](QPainter& on) { PanelChrome::paintBackground(on, *this, true); });
    }
};

struct CountingChild : QWidget {
    using QWidget::QWidget;
    int paints = 0;
    QColor colour = Qt::darkGray;
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

// What the window shows: the offscreen platform's backing store is an image.
QRgb shownPixel(QWidget& window, QPoint point)
{
    const auto* shown = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    if (!shown)
        return 0;
    return shown->pixel(point * shown->devicePixelRatio());
}

// A white window with a panel at (40, 40), 200 × 150.
struct Scene {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    Panel* panel = new Panel(host.get());

    Scene()
    {
        host->resize(300, 240);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        host->setPalette(palette);
        host->setAutoFillBackground(true);
        panel->setGeometry(40, 40, 200, 150);
    }

    // Shows the window and lets it paint.
    bool show() const
    {
        host->show();
        if (!QTest::qWaitForWindowExposed(host.get()))
            return false;
        QApplication::processEvents();
        return true;
    }

    QImage render(int scale) const
    {
        QImage image(host->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        host->render(&image);
        return image;
    }
};

// The panels' shadow (black at 16 %, blur radius 20, 4 points down) looks as Qt's drop shadow
// effect draws it, at one and at two device pixels per point.
TEST(PanelShadowEffectTest, LooksLikeQtsDropShadow)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << scale << "x");
        Scene qts;
        auto* reference = new QGraphicsDropShadowEffect(qts.panel);
        reference->setBlurRadius(20);
        reference->setOffset(0, 4);
        reference->setColor(QColor(0, 0, 0, 41));
        qts.panel->setGraphicsEffect(reference);
        Scene ours;
        PanelChrome::addShadow(*ours.panel);
        ASSERT_NE(qobject_cast<PanelShadowEffect*>(ours.panel->graphicsEffect()), nullptr);

        const QImage expected = qts.render(scale);
        const QImage drawn = ours.render(scale);
        int largest = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                largest = std::max(largest, std::abs(qGray(drawn.pixel(x, y)) - qGray(expected.pixel(x, y))));
        EXPECT_LE(largest, 2);
        // There is a shadow: below the panel the white is darker.
        EXPECT_LT(qGray(drawn.pixel(140 * scale, 195 * scale)), 250);
    }
}

// A repaint of what lies under one corner of a panel repaints that corner of the panel, not the
// whole panel with everything on it (and blurs nothing): the canvas under the panels repaints
// on every step of a stroke.
TEST(PanelShadowEffectTest, ARepaintUnderAPanelCornerLeavesTheRestOfThePanelAlone)
{
    Scene scene;
    PanelChrome::addShadow(*scene.panel);
    auto* farCorner = new CountingChild(scene.panel);
    farCorner->setGeometry(150, 110, 40, 30);
    ASSERT_TRUE(scene.show());
    const auto* effect = qobject_cast<PanelShadowEffect*>(scene.panel->graphicsEffect());
    const qint64 shadowMade = effect ? effect->shadow().cacheKey() : 0;
    const int paintsBefore = farCorner->paints;

    for (int i = 0; i < 3; ++i) {
        scene.host->update(QRect(30, 30, 30, 30));
        QApplication::processEvents();
    }
    EXPECT_EQ(farCorner->paints, paintsBefore);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->shadow().cacheKey(), shadowMade) << "the shadow is made once for a size";

    scene.panel->resize(220, 150);
    QApplication::processEvents();
    EXPECT_NE(effect->shadow().cacheKey(), shadowMade)
        << "a new size gets its own shadow";
}

// A panel draws a kept picture of itself: what changes under it shows through its background, and
// a widget on it that changes or moves, or the panel moving, shows at once.
TEST(PanelShadowEffectTest, APanelShowsWhatChangesOnItAndUnderIt)
{
    Scene scene;
    auto* under = new CountingChild(scene.host.get());
    under->colour = Qt::white;
    under->setGeometry(0, 0, 300, 240);
    under->lower();
    under->setAttribute(Qt::WA_OpaquePaintEvent);
    PanelChrome::addShadow(*scene.panel);
    auto* onPanel = new CountingChild(scene.panel);
    onPanel->setGeometry(20, 20, 40, 30);
    ASSERT_TRUE(scene.show());
    const QPoint onChild(80, 75);
    const QPoint onBackground(200, 150);
    ASSERT_EQ(shownPixel(*scene.host, onChild), QColor(Qt::darkGray).rgb());
    const int grayOverWhite = qGray(shownPixel(*scene.host, onBackground));
    const int paintsBefore = onPanel->paints;

    under->colour = Qt::black;
    for (int i = 0; i < 3; ++i) {
        under->update();
        QApplication::processEvents();
    }
    EXPECT_EQ(onPanel->paints, paintsBefore);
    EXPECT_EQ(shownPixel(*scene.host, onChild), QColor(Qt::darkGray).rgb());
    // The panel's background lets a little of what is under it through.
    const int grayOverBlack = qGray(shownPixel(*scene.host, onBackground));
    EXPECT_LT(grayOverBlack, grayOverWhite - 5);
    EXPECT_GT(grayOverBlack, grayOverWhite - 30);

    onPanel->colour = Qt::red;
    onPanel->update();
    QApplication::processEvents();
    EXPECT_EQ(onPanel->paints, paintsBefore + 1);
    EXPECT_EQ(shownPixel(*scene.host, onChild), QColor(Qt::red).rgb());

    onPanel->move(100, 60);
    QApplication::processEvents();
    EXPECT_EQ(shownPixel(*scene.host, QPoint(160, 115)), QColor(Qt::red).rgb());
    EXPECT_NE(shownPixel(*scene.host, onChild), QColor(Qt::red).rgb()) << "the old place is painted over";

    scene.panel->move(60, 50);
    QApplication::processEvents();
    EXPECT_EQ(shownPixel(*scene.host, QPoint(180, 125)), QColor(Qt::red).rgb());
}

// A window that repaints in several pieces under a panel (the canvas under the panels, at every
// step of a stroke) draws the panel's shadow and picture without handing a fill to Qt's thread
// pool: waking its threads costs more than these fills, and the window's thread would wait for
// them. The bands change no pixel, at one or two device pixels per point.
TEST(PanelShadowEffectTest, ARepaintUnderAPanelDoesNotWaitForQtsThreadPool)
{
    Scene scene;
    scene.panel->resize(200, 190);
    PanelChrome::addShadow(*scene.panel);
    ASSERT_TRUE(scene.show());
    const auto shown = [&] {
        const auto* image = dynamic_cast<const QImage*>(scene.host->backingStore()->paintDevice());
        return image ? image->copy() : QImage();
    };
    const QImage before = shown();
    ASSERT_FALSE(before.isNull());
    {
        const QtPoolHeld held;
        scene.host->update(QRect(0, 0, 60, 240));
        scene.host->update(QRect(220, 100, 80, 140));
        scene.host->update(QRect(100, 20, 40, 40));
        QApplication::processEvents();
        EXPECT_FALSE(held.timedOut());
    }
    EXPECT_EQ(shown(), before);
    const auto* effect = qobject_cast<PanelShadowEffect*>(scene.panel->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    QImage whole(scene.host->size() * 2, QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(2);
    whole.fill(Qt::white);
    {
        // The same scene with the shadow drawn in one piece: banding changes no pixel.
        QPainter painter(&whole);
        painter.drawImage(QPointF(40, 44) - QPointF(20, 20), effect->shadow());
    }
    QImage banded(whole.size(), QImage::Format_ARGB32_Premultiplied);
    banded.setDevicePixelRatio(2);
    banded.fill(Qt::white);
    {
        QPainter painter(&banded);
        painter.setClipRegion(QRegion(0, 0, 100, 480).united(QRegion(150, 0, 450, 480)));
        const QRect area(20, 24, 240, 230);
        PanelChrome::paintInBands(painter, area, [&] { painter.drawImage(QPointF(20, 24), effect->shadow()); });
        painter.setClipRegion(QRegion(100, 0, 50, 480));
        painter.drawImage(QPointF(20, 24), effect->shadow());
    }
    EXPECT_EQ(banded, whole);
}

// A tall panel whose contents change (a step added to the History panel) paints its chrome from a
// picture it keeps, without handing a fill to Qt's thread pool, and looks as when painted straight
// on the window, to a level of rounding.
TEST(PanelShadowEffectTest, APanelThatChangesDrawsItsKeptChromeWithoutWaitingForQtsThreadPool)
{
    QImage straight;
    QImage kept;
    for (const bool keeps : {false, true}) {
        auto host = std::make_unique<QWidget>();
        host->resize(300, 300);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        host->setPalette(palette);
        host->setAutoFillBackground(true);
        QWidget* panel = keeps ? static_cast<QWidget*>(new KeptPanel(host.get())) : new Panel(host.get());
        panel->setGeometry(40, 40, 200, 230);
        PanelChrome::addShadow(*panel);
        auto* onPanel = new CountingChild(panel);
        onPanel->setGeometry(20, 20, 40, 30);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        QApplication::processEvents();
        if (keeps) {
            const QtPoolHeld held;
            for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
                onPanel->colour = colour;
                onPanel->update();
                QApplication::processEvents();
            }
            EXPECT_FALSE(held.timedOut());
        }
        onPanel->colour = Qt::darkGray;
        onPanel->update();
        QApplication::processEvents();
        (keeps ? kept : straight) = host->grab().toImage();
    }
    ASSERT_EQ(kept.size(), straight.size());
    int largest = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x)
            largest = std::max(largest, std::abs(qGray(kept.pixel(x, y)) - qGray(straight.pixel(x, y))));
    EXPECT_LE(largest, 1);
}

// The History panel's selected row, its rounded outline painted in bands, repaints without handing
// a fill to Qt's thread pool.
TEST(PanelShadowEffectTest, TheSelectedHistoryRowRepaintsWithoutWaitingForQtsThreadPool)
{
    HistoryRow row;
    row.setEntry(PaintHistoryEntry{QUuid::createUuid(), QStringLiteral("Invert"), QStringLiteral("paintbrush"), {}}, true,
                 false);
    row.resize(220, HistoryRow::rowHeight);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QApplication::processEvents();
    const QtPoolHeld held;
    for (int i = 0; i < 2; ++i) {
        row.update();
        QApplication::processEvents();
    }
    EXPECT_FALSE(held.timedOut());
}

}
