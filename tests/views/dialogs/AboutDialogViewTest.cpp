/*
 * Builds the about dialog with a version and a maker's address and checks its texts, its width and
 * which configured addresses give an address label. The address rule is checked twice for each
 * sample, on the static makerAddress and on a dialog built from the same string, so the two can't
 * drift apart.
 */
#include "views/dialogs/AboutDialogView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

TEST(AboutDialogViewTest, ShowsIconNameVersionAndTheMakersAddressWithRoomForTheTitle)
{
    AboutDialogView about("2.4.1", "https://maker.example/", nullptr);
    about.show();
    // Pending events are handled first, so the layout has settled before any width is read.
    QApplication::processEvents();
    EXPECT_EQ(about.windowTitle(), "About Sablecrest");
    EXPECT_FALSE(about.iconLabel()->pixmap().isNull());
    EXPECT_EQ(about.nameLabel()->text(), "Sablecrest");
    EXPECT_TRUE(about.versionLabel()->text().contains("2.4.1"));
    // Fatal, because the next line dereferences the label, which is null when no address is shown.
    ASSERT_NE(about.addressLabel(), nullptr);
    EXPECT_TRUE(about.addressLabel()->text().contains("https://maker.example/"));
    // Far from the 152 × 114 of a bare message box: the title and texts fit.
    EXPECT_GE(about.width(), AboutDialogView::minimumWidth);
    EXPECT_GE(about.width(), about.fontMetrics().horizontalAdvance(about.windowTitle()) + 100);
    for (QLabel* label : about.findChildren<QLabel*>())
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
}

TEST(AboutDialogViewTest, OnlyAnAbsoluteWebAddressIsShown)
{
    const struct {
        const char* configured;
        bool shown;
    } cases[] = {
        {"https://maker.example", true},
        {" http://maker.example/about ", true},
        {"", false},
        {"maker.example", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(AboutDialogView::makerAddress(c.configured).has_value(), c.shown);
        AboutDialogView about("1.0", c.configured);
        EXPECT_EQ(about.addressLabel() != nullptr, c.shown);
    }
}
