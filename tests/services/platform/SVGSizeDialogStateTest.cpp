/*
 * Checks the arithmetic behind the SVG import size dialog and how the service hands it on. A
 * natural size becomes whole pixels of at least 1, each setter recomputes the other field through
 * the ratio of those whole sizes, and the import result derives its height from the width again.
 * The service test replaces the dialog with a scripted handler that captures the state it
 * receives.
 */
#include "services/platform/SVGSizeDialogService.h"
#include "services/platform/SVGSizeDialogState.h"
#include "services/platform/ScriptedUserQuestions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SVGSizeDialogState, OpensAtTheNaturalSizeMadeWhole)
{
    // 0.4 would round to 0 and is raised to 1. The halves 2.5 and 3.5 become 3 and 4; rounding to
    // even would turn 2.5 into 2.
    const struct {
        double naturalWidth, naturalHeight, width, height;
        const char* original;
    } cases[] = {
        {640, 480, 640, 480, "640 x 480 pixels"},
        {100.6, 50.2, 101, 50, "101 x 50 pixels"},
        {0.4, 300, 1, 300, "1 x 300 pixels"},
        {0.4, 10.6, 1, 11, "1 x 11 pixels"},
        {2.5, 3.5, 3, 4, "3 x 4 pixels"},
    };
    for (const auto& c : cases) {
        const SVGSizeDialogState state = SVGSizeDialogState::forNaturalSize(c.naturalWidth, c.naturalHeight);
        EXPECT_EQ(state.width, c.width) << c.original;
        EXPECT_EQ(state.height, c.height) << c.original;
        EXPECT_EQ(state.originalSizeText(), QString::fromLatin1(c.original));
    }
}

TEST(SVGSizeDialogState, LinkedFieldsKeepTheNaturalRatio)
{
    SVGSizeDialogState landscape = SVGSizeDialogState::forNaturalSize(640, 480);
    landscape.setWidth(320);
    EXPECT_EQ(landscape.height, 240);
    EXPECT_EQ(landscape.importResult(), (SVGImportSizeResult{320, 240}));

    SVGSizeDialogState rounded = SVGSizeDialogState::forNaturalSize(100.6, 50.2);
    // The ratio comes from the rounded sizes, 101 / 50 = 2.02, not from 100.6 / 50.2, which is
    // about 2.004.
    EXPECT_DOUBLE_EQ(rounded.ratio(), 101.0 / 50.0);
    EXPECT_EQ(rounded.importResult(), (SVGImportSizeResult{101, 50}));

    // With the rounded ratio 1 / 300, width 1 gives back height 300; the raw ratio 0.4 / 300 would
    // give 750.
    SVGSizeDialogState thin = SVGSizeDialogState::forNaturalSize(0.4, 300);
    EXPECT_EQ(thin.importResult(), (SVGImportSizeResult{1, 300}));
}

TEST(SVGSizeDialogState, ImportDerivesTheHeightFromTheWidth)
{
    // Height 10 on a 1 : 3 image makes width 3 (10 / 3 rounded); Import then takes 3 / (1/3) = 9.
    SVGSizeDialogState tall = SVGSizeDialogState::forNaturalSize(100, 300);
    tall.setHeight(10);
    EXPECT_EQ(tall.width, 3);
    EXPECT_EQ(tall.height, 10);
    EXPECT_EQ(tall.importResult(), (SVGImportSizeResult{3, 9}));
}

TEST(SVGSizeDialogState, SizesBelowOneBecomeOne)
{
    SVGSizeDialogState state = SVGSizeDialogState::forNaturalSize(640, 480);
    state.setHeight(0);
    EXPECT_EQ(state.height, 1);
    EXPECT_EQ(state.width, 1); // 1 × 1.33, rounded
    // 1 / 1.33 is 0.75, which rounds back to 1.
    EXPECT_EQ(state.importResult(), (SVGImportSizeResult{1, 1}));

    state.setWidth(-20);
    EXPECT_EQ(state.width, 1);
    // NaN compares false with every number, so a bare "less than 1" check would let it through.
    state.setWidth(std::nan(""));
    EXPECT_EQ(state.width, 1);
    EXPECT_EQ(state.height, 1);
}

TEST(SVGSizeDialogService, HandsTheRoundedNaturalSizeToTheHandler)
{
    std::optional<SVGSizeDialogState> seen;
    ScriptedUserQuestions questions;
    questions.svgSizeAnswer = [&seen](const SVGSizeDialogState& initial) -> std::optional<SVGImportSizeResult> {
        seen = initial;
        // 7 x 8 cannot come from a 1 x 11 state, so getting it back shows that the handler's
        // answer is returned unchanged.
        return SVGImportSizeResult{7, 8};
    };
    EXPECT_EQ(SVGSizeDialogService::request(questions, 0.4, 10.6), (SVGImportSizeResult{7, 8}));
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (SVGSizeDialogState{1, 11, 1, 11}));

    UnansweredQuestions nobody;
    EXPECT_EQ(SVGSizeDialogService::request(nobody, 10, 10), std::nullopt);
}

}
