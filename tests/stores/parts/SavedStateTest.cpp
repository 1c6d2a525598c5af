#include "stores/parts/SavedState.h"

#include "stores/StoreTestSupport.h"

namespace {

// The answers are cached per project; each step below would read a stale answer if the cache
// outlived the fingerprint it was given against.
TEST(SavedState, ACachedAnswerNeverOutlivesTheFingerprintItWasGivenAgainst)
{
    PaintProject saved = projectWithLayer(QByteArray("saved pixels"));
    saved.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Poster.sablecrest"));
    const PaintProject changed = edited(saved, QByteArray("changed pixels"));
    const QByteArray savedFingerprint = *SavedState::fingerprint(saved);

    SavedState state;
    EXPECT_TRUE(state.isUnsaved(saved)); // nothing recorded yet
    state.record(saved);
    EXPECT_FALSE(state.isUnsaved(saved));
    EXPECT_TRUE(state.isUnsaved(changed));

    state.record(changed);
    EXPECT_FALSE(state.isUnsaved(changed));

    // A recovered set of fingerprints replaces the recorded one for an unchanged project.
    state.replaceAll({{saved.id, savedFingerprint}});
    EXPECT_TRUE(state.isUnsaved(changed));
    state.replaceAll({{saved.id, *SavedState::fingerprint(changed)}});
    EXPECT_FALSE(state.isUnsaved(changed));

    state.forget(saved.id);
    EXPECT_TRUE(state.isUnsaved(changed));
}

}
