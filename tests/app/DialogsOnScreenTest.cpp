/*
 * Runs a helper on screens of chosen sizes and scales and checks the positions it prints. The
 * report is read line by line: a screen line gives the free area, a dialog line starts a dialog,
 * and a button line belongs to the dialog line before it. The frames are compared only once the
 * whole report has been read.
 */
#include "HelperOnScreen.h"

#include <gtest/gtest.h>

#include <QRect>

#include <vector>

namespace {

struct ShownDialog {
    QRect frame;
    QString title;
    struct Button {
        QRect onScreen;
        // True only when the helper's flag word is exactly 1.
        bool whole = false;
        QString name;
    };
    std::vector<Button> buttons;
};

}

// Every editing dialog lies on the screen's free area with its title bar, on a laptop screen
// at 1× and on full-HD and QHD screens at 2×, and each of its buttons can be brought into view
// whole: the resize dialog, taller than a full-HD screen at 2×, scrolls its content there.
TEST(DialogsOnScreenTest, EveryEditingDialogAndItsButtonsAreOnTheScreen)
{
    struct Screen {
        QSize pixels;
        const char* scale;
    };
    const Screen screens[] = {{{1366, 768}, "1"}, {{1920, 1080}, "2"}, {{2560, 1440}, "2"}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.pixels.width() << " x " << screen.pixels.height() << " at " << screen.scale);
        const std::optional<QString> output =
            runHelperOnScreen(screen.pixels, QString::fromLatin1(screen.scale), {QStringLiteral("dialogs-on-screen")});
        ASSERT_TRUE(output) << "the helper did not report";
        QRect free;
        std::vector<ShownDialog> dialogs;
        for (const QString& line : output->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList words = line.split(QLatin1Char(' '));
            // Words 1 to 4 hold the rectangle, so a screen line has exactly five words. Titles and
            // names may contain spaces and are joined again from the remaining words: a title from
            // word 5, a button name from word 6, after its flag.
            if (words[0] == QLatin1String("screen") && words.size() == 5)
                free = rectFromWords(words, 1);
            else if (words[0] == QLatin1String("dialog") && words.size() > 5)
                dialogs.push_back({rectFromWords(words, 1), words.mid(5).join(QLatin1Char(' ')), {}});
            else if (words[0] == QLatin1String("button") && words.size() > 6 && !dialogs.empty())
                dialogs.back().buttons.push_back(
                    {rectFromWords(words, 1), words[5] == QLatin1String("1"), words.mid(6).join(QLatin1Char(' '))});
            else
                ADD_FAILURE() << "unexpected line: " << line.toStdString();
        }
        // A dialog missing from the report would otherwise go unnoticed, as the loop below checks
        // only those listed.
        ASSERT_EQ(dialogs.size(), 7u);
        for (const ShownDialog& dialog : dialogs) {
            SCOPED_TRACE(dialog.title.toStdString());
            EXPECT_TRUE(free.contains(dialog.frame)) << "frame at y " << dialog.frame.y() << ", " << dialog.frame.height()
                                                     << " high";
            EXPECT_FALSE(dialog.buttons.empty());
            for (const ShownDialog::Button& button : dialog.buttons) {
                EXPECT_TRUE(button.whole && free.contains(button.onScreen) && dialog.frame.contains(button.onScreen))
                    << button.name.toStdString() << " at y " << button.onScreen.y();
            }
        }
    }
}
