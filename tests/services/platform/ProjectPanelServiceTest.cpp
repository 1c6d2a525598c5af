/*
 * Checks the questions asked around opening, importing, saving, flattening and closing, both in
 * their wording and in how answers become results. Tests load answers into the scripted panels,
 * call the service, then read back the requests and alerts the panels recorded; answers are used
 * up in order, so their sequence must match the sequence of calls. Save tests work in a temporary
 * folder, because the replace question depends on what exists on disk. The extension rule is
 * tested on bare paths, and the last test uses a questioner that gives no answers.
 */
#include "services/platform/ProjectPanelService.h"
#include "services/platform/ScriptedUserQuestions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class ProjectPanelServiceTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
    // usable folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QUrl urlIn(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    // The assertion leaves only this helper, not the calling test, and needs a void return type.
    // The file is flushed and closed when the QFile goes out of scope; its content doesn't matter,
    // only that it exists.
    void makeFile(const QString& name) const
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // The folder and its contents are removed with the fixture after each test, so a file made in
    // one test can't trigger a replace question in another.
    QTemporaryDir folder;
    std::shared_ptr<ScriptedUserQuestions> panels = std::make_shared<ScriptedUserQuestions>();
};

struct ExtensionCase {
    const char* typed;
    const char* extension;
    const char* expected;
};

TEST(ProjectPanelServiceExtension, LeavesExactlyOneExtensionOfTheChosenFormat)
{
    // Repeated endings of the chosen format collapse to one in any letter case: "a.png.PNG.png"
    // becomes "a.png", and "Photo.JPG" gets the lower-case "jpg". A different ending is part of
    // the name and stays, so "a.jpg" saved as png becomes "a.jpg.png". Only the last path
    // component counts, which is why "/d.png/a" still gains an ending. A name that is nothing but
    // ".png" is kept whole, as stripping it would leave no name.
    const ExtensionCase cases[] = {
        {"/d/a", "png", "/d/a.png"},
        {"/d/a.png", "png", "/d/a.png"},
        {"/d/a.PNG.png", "png", "/d/a.png"},
        {"/d/a.png.PNG.png", "png", "/d/a.png"},
        {"/d/a.jpg", "png", "/d/a.jpg.png"},
        {"/d/a.png.jpg", "png", "/d/a.png.jpg.png"},
        {"/d/Photo.JPG", "jpg", "/d/Photo.jpg"},
        {"/d/a.sablecrest", "sablecrest", "/d/a.sablecrest"},
        {"/d/a.sablecrest.sablecrest", "sablecrest", "/d/a.sablecrest"},
        {"/d/my.project", "sablecrest", "/d/my.project.sablecrest"},
        {"/d.png/a", "png", "/d.png/a.png"},
        {"/d/100% done #1.png", "png", "/d/100% done #1.png"},
        {"/d/.png", "png", "/d/.png.png"},
    };
    for (const ExtensionCase& c : cases) {
        // The path goes in through fromLocalFile and comes out through toLocalFile, so the "%" and
        // "#" in "100% done #1.png" are plain characters, not URL syntax.
        const QUrl result =
            ProjectPanelService::withPathExtension(QUrl::fromLocalFile(QString::fromUtf8(c.typed)), QString::fromUtf8(c.extension));
        EXPECT_EQ(result.toLocalFile(), QString::fromUtf8(c.expected)) << c.typed << " + " << c.extension;
    }
}

TEST_F(ProjectPanelServiceTest, SaveDestinationCarriesTheFormatsExtensionOnce)
{
    // One answer for each of the three calls below. The last pairs a png name with the jpeg
    // format: the format decides, giving "holiday.png.jpg".
    panels->saveAnswers = {SavePanelAnswer{urlIn("a.png"), SaveFormat::png},
                           SavePanelAnswer{urlIn("a.sablecrest.sablecrest"), SaveFormat::project},
                           SavePanelAnswer{urlIn("holiday.png"), SaveFormat::jpeg}};

    EXPECT_EQ(ProjectPanelService::chooseSaveDestination(*panels, QStringLiteral("a")),
              (SaveDestination{urlIn("a.png"), SaveFormat::png}));
    EXPECT_EQ(ProjectPanelService::chooseSaveDestination(*panels, QStringLiteral("a")),
              (SaveDestination{urlIn("a.sablecrest"), SaveFormat::project}));
    EXPECT_EQ(ProjectPanelService::chooseSaveDestination(*panels, QStringLiteral("holiday")),
              (SaveDestination{urlIn("holiday.png.jpg"), SaveFormat::jpeg}));
    EXPECT_TRUE(panels->alerts.empty()) << "nothing exists, so nothing is asked";
}

TEST_F(ProjectPanelServiceTest, SavePanelOffersEveryFormatProjectFirst)
{
    // An empty answer is a cancelled save panel; the request is still recorded and can be
    // inspected.
    panels->saveAnswers = {std::nullopt};
    EXPECT_FALSE(ProjectPanelService::chooseSaveDestination(*panels, QStringLiteral("Poster")));
    ASSERT_EQ(panels->saveRequests.size(), 1u);
    const SavePanelRequest& request = panels->saveRequests.front();
    EXPECT_EQ(request.title, QStringLiteral("Save Sablecrest"));
    EXPECT_EQ(request.suggestedName, QStringLiteral("Poster"));
    // The comparison covers order as well as content, so adding or moving a format in the panel
    // means changing this list too.
    const std::vector<SaveFormat> expected = {SaveFormat::project, SaveFormat::png, SaveFormat::jpeg, SaveFormat::heic,
                                              SaveFormat::webp, SaveFormat::tiff, SaveFormat::svg, SaveFormat::bmp,
                                              SaveFormat::gif, SaveFormat::jpeg2000};
    EXPECT_EQ(request.formats, expected);
    EXPECT_TRUE(panels->alerts.empty()) << "a cancelled panel asks nothing more";
}

TEST_F(ProjectPanelServiceTest, ReplaceQuestionNamesTheFinalNameAndCancelEndsTheSave)
{
    // Both typed names below end up as this file: "Poster" gains ".png" and "Poster.PNG" has its
    // ending replaced. The existence check must therefore come after the extension is settled,
    // since looking for plain "Poster" would find nothing and overwrite without asking.
    makeFile(QStringLiteral("Poster.png"));
    panels->saveAnswers = {SavePanelAnswer{urlIn("Poster"), SaveFormat::png},
                           SavePanelAnswer{urlIn("Poster.PNG"), SaveFormat::png}};
    // The first save is answered with Cancel, the second with Replace.
    panels->alertAnswers = {1, 0};

    EXPECT_EQ(ProjectPanelService::chooseSaveDestination(*panels, QStringLiteral("Poster")), std::nullopt);
    EXPECT_EQ(ProjectPanelService::chooseSaveDestination(*panels, QStringLiteral("Poster")),
              (SaveDestination{urlIn("Poster.png"), SaveFormat::png}));

    ASSERT_EQ(panels->alerts.size(), 2u);
    const AlertRequest& alert = panels->alerts.front();
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_EQ(alert.messageText, QStringLiteral("A file named \"Poster.png\" already exists."));
    EXPECT_EQ(alert.informativeText, QStringLiteral("Do you want to replace it? The existing file will be overwritten."));
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Replace"));
    EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Cancel"));
}

TEST_F(ProjectPanelServiceTest, AnExistingPackageFolderIsAskedAboutLikeAFile)
{
    // Creates "Art.sablecrest" as a directory with a subfolder. A check that accepts only regular
    // files would miss it and ask nothing.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Art.sablecrest/QuickLook")));
    panels->saveAnswers = {SavePanelAnswer{urlIn("Art"), SaveFormat::project}};
    panels->alertAnswers = {-1}; // the alert closed another way

    EXPECT_EQ(ProjectPanelService::chooseSaveDestination(*panels, QStringLiteral("Art")), std::nullopt);
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts.front().messageText, QStringLiteral("A file named \"Art.sablecrest\" already exists."));
}

TEST_F(ProjectPanelServiceTest, OpenPanelsAnswerTheChosenURLOrNothing)
{
    // Both kinds of open panel draw from this one list, so the third answer goes to the import
    // call.
    panels->openAnswers = {urlIn("Art.sablecrest"), std::nullopt, urlIn("photo.png")};
    EXPECT_EQ(ProjectPanelService::chooseProjectToOpen(*panels), urlIn("Art.sablecrest"));
    EXPECT_EQ(ProjectPanelService::chooseProjectToOpen(*panels), std::nullopt);
    EXPECT_EQ(ProjectPanelService::chooseImageToImport(*panels), urlIn("photo.png"));

    ASSERT_EQ(panels->openRequests.size(), 3u);
    const OpenPanelRequest& open = panels->openRequests[0];
    EXPECT_EQ(open.title, QStringLiteral("Open Sablecrest Project or Image"));
    EXPECT_TRUE(open.choosesProjectPackages);
    // A single filter entry must hold all the patterns, so projects and images are selectable
    // together without switching filters.
    ASSERT_EQ(open.nameFilters.size(), 1);
    for (const char* pattern : {"*.sablecrest", "*.png", "*.jpg", "*.webp", "*.svg", "*.heic", "*.jp2"})
        EXPECT_TRUE(open.nameFilters[0].contains(QLatin1String(pattern))) << pattern;

    // Index 2 is the import request, because the cancelled second panel was recorded too.
    const OpenPanelRequest& import = panels->openRequests[2];
    EXPECT_EQ(import.title, QStringLiteral("Import Layer From File"));
    EXPECT_FALSE(import.choosesProjectPackages);
    ASSERT_EQ(import.nameFilters.size(), 1);
    EXPECT_FALSE(import.nameFilters[0].contains(QLatin1String("sablecrest")));
    for (const char* pattern : {"*.png", "*.webp", "*.svg"})
        EXPECT_TRUE(import.nameFilters[0].contains(QLatin1String(pattern))) << pattern;
}

TEST_F(ProjectPanelServiceTest, FlattenAlertTextsAndAnswers)
{
    // Only button 0 confirms; Cancel and an alert closed without a button both count as a refusal.
    panels->alertAnswers = {0, 1, -1};
    EXPECT_TRUE(ProjectPanelService::confirmFlattenedImageSave(*panels, 3));
    EXPECT_FALSE(ProjectPanelService::confirmFlattenedImageSave(*panels, 3));
    EXPECT_FALSE(ProjectPanelService::confirmFlattenedImageSave(*panels, 12));

    const AlertRequest& alert = panels->alerts.front();
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_EQ(alert.messageText, QStringLiteral("Flatten layers before saving?"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("This project has 3 layers. Saving as an image will flatten visible layers into a single "
                             "image file. Your editable project stays unchanged."));
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Save Flattened Image"));
    EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Cancel"));
    // The third call passed 12 layers, which shows that the number in the text follows the
    // argument.
    EXPECT_TRUE(panels->alerts[2].informativeText.startsWith(QStringLiteral("This project has 12 layers.")));
}

TEST_F(ProjectPanelServiceTest, SaveBeforeClosingMapsEachWayOut)
{
    using Choice = ProjectPanelService::SaveBeforeCloseChoice;
    // Closing the alert without a button must map to cancel, not to dontSave, or dismissing the
    // question would lose the changes.
    const std::pair<int, Choice> cases[] = {{0, Choice::save}, {1, Choice::dontSave}, {2, Choice::cancel}, {-1, Choice::cancel}};
    for (const auto& [answer, expected] : cases) {
        panels->alertAnswers = {answer};
        EXPECT_EQ(ProjectPanelService::requestSaveBeforeClosing(*panels, QStringLiteral("Poster <b>1</b>")), expected) << answer;
    }
    const AlertRequest& alert = panels->alerts.front();
    // The project name has to appear exactly as given, markup characters included, neither escaped
    // nor stripped.
    EXPECT_EQ(alert.messageText, QStringLiteral("Save changes to \"Poster <b>1</b>\" before closing?"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("If you don't save, changes to this project will be lost."));
    ASSERT_EQ(alert.buttons.size(), 3u);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Save"));
    EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Don't Save"));
    EXPECT_EQ(alert.buttons[2].title, QStringLiteral("Cancel"));
    EXPECT_EQ(alert.buttons[2].role, AlertButtonRole::cancel);
}

TEST(ProjectPanelServiceUnanswered, EveryQuestionEndsAsCancelled)
{
    // With no answer available, each result must be the one that goes no further: no URL, no
    // destination, no flattening, and cancel for closing.
    UnansweredQuestions nobody;
    EXPECT_EQ(ProjectPanelService::chooseProjectToOpen(nobody), std::nullopt);
    EXPECT_EQ(ProjectPanelService::chooseImageToImport(nobody), std::nullopt);
    EXPECT_EQ(ProjectPanelService::chooseSaveDestination(nobody, QStringLiteral("a")), std::nullopt);
    EXPECT_FALSE(ProjectPanelService::confirmFlattenedImageSave(nobody, 2));
    EXPECT_EQ(ProjectPanelService::requestSaveBeforeClosing(nobody, QStringLiteral("a")),
              ProjectPanelService::SaveBeforeCloseChoice::cancel);
}

}
