/*
 * Checks how alert requests become message boxes whose answer comes back as a number, and which
 * folder file panels open in. For an alert, configureAlert fills the box, a button is pressed or
 * not, and answerOfAlert reads the box against the same request, so no box has to be run modally.
 */
#include "services/platform/PasteImageChoiceService.h"
#include "services/platform/ProjectPanelService.h"
#include "views/dialogs/PackageFileDialog.h"
#include "views/dialogs/WidgetUserQuestions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QPushButton* buttonTitled(QMessageBox& box, const QString& title)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == title)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

TEST(WidgetUserQuestions, AlertsShowTheirTextsAsPlainText)
{
    // The tags in the title have to come out as typed; a label that read them as rich text would
    // show bold type instead.
    const AlertRequest request = ProjectPanelService::saveBeforeClosingAlert(QStringLiteral("<b>Poster</b>"));
    QMessageBox box;
    WidgetUserQuestions::configureAlert(box, request);
    EXPECT_EQ(box.text(), QStringLiteral("Save changes to \"<b>Poster</b>\" before closing?"));
    EXPECT_EQ(box.informativeText(), QStringLiteral("If you don't save, changes to this project will be lost."));
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    for (QLabel* label : box.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(box.defaultButton(), buttonTitled(box, QStringLiteral("Save")));
    EXPECT_EQ(box.escapeButton(), buttonTitled(box, QStringLiteral("Cancel")));
}

TEST(WidgetUserQuestions, EachButtonAnswersItsPlaceInTheRequest)
{
    const AlertRequest request = PasteImageChoiceService::pasteAlert(PastedImage{}, true);
    const char* titles[] = {"Open as new project", "Expand canvas", "Keep canvas size", "Cancel"};
    for (int i = 0; i < 4; ++i) {
        // A new box for each button, as a box remembers which one was clicked; click() works
        // without the box being shown.
        QMessageBox box;
        WidgetUserQuestions::configureAlert(box, request);
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        QPushButton* button = buttonTitled(box, QString::fromLatin1(titles[i]));
        ASSERT_TRUE(button) << titles[i];
        button->click();
        EXPECT_EQ(WidgetUserQuestions::answerOfAlert(box, request), i) << titles[i];
    }

    QMessageBox closed;
    WidgetUserQuestions::configureAlert(closed, request);
    EXPECT_EQ(WidgetUserQuestions::answerOfAlert(closed, request), -1);
}

TEST(WidgetUserQuestions, EscapeAnswersCancel)
{
    const AlertRequest request = ProjectPanelService::flattenAlert(2);
    QMessageBox box;
    WidgetUserQuestions::configureAlert(box, request);
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    // Escape presses the box's escape button, so the answer is that button's place, 1, and not the
    // -1 of a box left without a click.
    EXPECT_EQ(WidgetUserQuestions::answerOfAlert(box, request), 1);
}

}

namespace {

TEST(WidgetUserQuestions, PanelsOpenWhereTheLastFileWasChosenElsePicturesOrHome)
{
    WidgetUserQuestions questions;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The pictures folder may be missing on the machine running the test, so the expected folder
    // is worked out here.
    const QString fallback = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    EXPECT_EQ(questions.startFolder(), fallback) << "never the folder the program started in";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Only the path is handed over; the file is never created, so just its folder has to exist.
    questions.rememberChosenFile(folder.filePath(QStringLiteral("Poster.sablecrest")));
    EXPECT_EQ(questions.startFolder(), QFileInfo(folder.path()).absoluteFilePath());
    PackageFileDialog dialog;
    questions.configureSaveDialog(dialog, SavePanelRequest{});
    EXPECT_EQ(dialog.directory().absolutePath(), QFileInfo(folder.path()).absoluteFilePath());

    // A folder that has gone since is not offered.
    const QString gone = folder.path();
    folder.remove();
    // The same object gave this folder above, so whether it still exists is looked up when the
    // folder is asked for, not when the file is remembered.
    EXPECT_NE(questions.startFolder(), gone);
}

}
