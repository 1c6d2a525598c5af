/*
 * Checks the quick-start guide: its button and the Return key must each run the callback given to
 * the constructor, its labels and badges must hold the expected content, and the guide address
 * must come only from an absolute web address. The tests count callback calls to see that a close
 * was asked for.
 */
#include "views/welcome/BrushdeskQuickStartView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

TEST(BrushdeskQuickStartViewTest, StartEditingAndReturnClose)
{
    int closes = 0;
    BrushdeskQuickStartView view([&closes] { ++closes; });
    // Its window gives it the size it asks for where the screen has room.
    view.resize(view.sizeHint());
    view.show();
    EXPECT_EQ(view.size(), QSize(760, 610));
    QTest::mouseClick(view.startEditingButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // The callback only counts, so the same view serves for the second way to close. Focus goes to
    // the view itself, so Return is tried without a button being focused first.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(closes, 2);
}

TEST(BrushdeskQuickStartViewTest, ShowsTheMapTheShortcutsAndTheSectionLabels)
{
    BrushdeskQuickStartView view([] {});
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>())
        texts << label->text();
    for (const char* expected : {"THE FAMILIAR MAP", "WINDOWS HABITS, LINUX KEYS", "DIFFERENT TODAY",
                                 "Tools stay on the left", "Layers anchor the right", "Canvas size",
                                 "Coming from Brushdesk?"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    ASSERT_EQ(BrushdeskQuickStartView::shortcutBadges().size(), 5u);
    EXPECT_EQ(BrushdeskQuickStartView::shortcutBadges().back().keys.size(), 3);
}

TEST(BrushdeskQuickStartViewTest, TheGuideAddressNeedsAnAbsoluteWebAddress)
{
    EXPECT_EQ(BrushdeskQuickStartView::guideAddress(QStringLiteral("https://example.org")),
              QUrl(QStringLiteral("https://example.org/brushdesk-for-mac")));
    // A trailing slash on the base must not double up in the path.
    EXPECT_EQ(BrushdeskQuickStartView::guideAddress(QStringLiteral("https://example.org/")),
              QUrl(QStringLiteral("https://example.org/brushdesk-for-mac")));
    EXPECT_EQ(BrushdeskQuickStartView::guideAddress(QString()), std::nullopt);
    EXPECT_EQ(BrushdeskQuickStartView::guideAddress(QStringLiteral("example.org")), std::nullopt);
    // This text has a scheme, so it is absolute by syntax. Having a scheme is therefore not enough
    // to be accepted.
    EXPECT_EQ(BrushdeskQuickStartView::guideAddress(QStringLiteral("javascript:alert(1)")), std::nullopt);
}

}
