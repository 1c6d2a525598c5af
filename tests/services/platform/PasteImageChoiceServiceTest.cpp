/*
 * Checks how a pasted image's size and the presence of a project decide between placing it at once
 * and asking the user. Each test scripts the button indexes to answer with, calls
 * choosePasteAction, then compares the returned choice and reads the alerts recorded by the same
 * panels object. The fixture's canvas of 200 by 100 is the limit around which the image sizes are
 * picked.
 */
#include "services/platform/PasteImageChoiceService.h"
#include "services/platform/ScriptedUserQuestions.h"

#include <gtest/gtest.h>

namespace {

class PasteImageChoiceServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.canvasWidth = 200;
        project.canvasHeight = 100;
    }

    static PastedImage image(double width, double height)
    {
        PastedImage pasted;
        pasted.width = width;
        pasted.height = height;
        return pasted;
    }

    std::shared_ptr<ScriptedUserQuestions> panels = std::make_shared<ScriptedUserQuestions>();
    PaintProject project;
};

TEST_F(PasteImageChoiceServiceTest, AnImageThatFitsIsPlacedWithoutAsking)
{
    // An image exactly as large as the canvas still counts as fitting. No answer is scripted, and
    // the empty alert list shows that no question was asked.
    EXPECT_EQ(PasteImageChoiceService::choosePasteAction(*panels, image(200, 100), &project), PasteImageChoice::keepCanvasSize);
    EXPECT_EQ(PasteImageChoiceService::choosePasteAction(*panels, image(10, 10), &project), PasteImageChoice::keepCanvasSize);
    EXPECT_TRUE(panels->alerts.empty());
}

TEST_F(PasteImageChoiceServiceTest, ALargerImageAsksWithFourButtons)
{
    using Choice = PasteImageChoice;
    // Answers are button indexes in the order checked below. -1 is an alert closed without a
    // button and must give the same result as Cancel.
    const std::pair<int, Choice> cases[] = {
        {0, Choice::openAsNewProject}, {1, Choice::expandCanvas}, {2, Choice::keepCanvasSize}, {3, Choice::cancel}, {-1, Choice::cancel}};
    for (const auto& [answer, expected] : cases) {
        panels->alertAnswers = {answer};
        // Only the width is too large here, by one; the 200 by 101 call below exceeds only the
        // height. Either side alone is enough to ask.
        EXPECT_EQ(PasteImageChoiceService::choosePasteAction(*panels, image(201, 100), &project), expected) << answer;
    }
    panels->alertAnswers = {1};
    EXPECT_EQ(PasteImageChoiceService::choosePasteAction(*panels, image(200, 101), &project), Choice::expandCanvas);

    // Alerts pile up over the calls, so the front one comes from the loop's first pass.
    const AlertRequest& alert = panels->alerts.front();
    EXPECT_EQ(alert.style, AlertStyle::informational);
    EXPECT_EQ(alert.messageText, QStringLiteral("Paste Image"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("The image being pasted is larger than the current canvas. What do you want to do with it?"));
    ASSERT_EQ(alert.buttons.size(), 4u);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Open as new project"));
    EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Expand canvas"));
    EXPECT_EQ(alert.buttons[2].title, QStringLiteral("Keep canvas size"));
    EXPECT_EQ(alert.buttons[3].title, QStringLiteral("Cancel"));
}

TEST_F(PasteImageChoiceServiceTest, WithoutAProjectAsksWithTwoButtonsNamingTheSize)
{
    using Choice = PasteImageChoice;
    const std::pair<int, Choice> cases[] = {{0, Choice::openAsNewProject}, {1, Choice::cancel}, {-1, Choice::cancel}};
    for (const auto& [answer, expected] : cases) {
        panels->alertAnswers = {answer};
        // The fraction is cut off, not rounded: 640.9 must read as 640 in the text.
        EXPECT_EQ(PasteImageChoiceService::choosePasteAction(*panels, image(640.9, 480.2), nullptr), expected) << answer;
    }
    const AlertRequest& alert = panels->alerts.front();
    EXPECT_EQ(alert.informativeText, QStringLiteral("Choose how to place the 640 x 480 image from the clipboard."));
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Open as new project"));
    EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Cancel"));
}

}
