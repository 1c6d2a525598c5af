/*
 * Checks that stripping trailing bracketed foundries from family names merges the duplicates this
 * leaves, each at its first place.
 */
#include "support/FontFamilyNames.h"

#include <gtest/gtest.h>

TEST(FontFamilyNamesTest, EachFamilyIsListedOnceUnderItsPlainName)
{
    const QStringList installed = {"DejaVu Sans", "Nimbus Sans [UKWN]", "Nimbus Sans [URW ]", "Nimbus Sans [urw]",
                                   "Noto Sans", "Nimbus Sans", "Font [with] Brackets", "[Foundry]", "Mono [X]",
                                   "Mono"};
    // "[Foundry]" stays, having no name before it; Nimbus Sans precedes Noto Sans, though its
    // plain entry comes later.
    EXPECT_EQ(FontFamilyNames::withoutFoundries(installed),
              (QStringList{"DejaVu Sans", "Nimbus Sans", "Noto Sans", "Font [with] Brackets", "[Foundry]", "Mono"}));
    EXPECT_TRUE(FontFamilyNames::withoutFoundries({}).isEmpty());
}
