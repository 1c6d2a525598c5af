/*
 * Drives the pane in which a user saves, reveals and removes an OpenAI API key, with an in-memory
 * secret store in place of the keyring. The fixture shares one store with the panes it builds, so
 * a test can plant a key or a failure, act through the widgets or the pane's methods, and then
 * compare the widgets, the store and the persisted defaults. A key planted before a pane is built
 * is picked up at construction; one planted later needs a status refresh. Links the pane asks to
 * open are collected as URLs.
 */
#include "views/settings/IntelligenceSettingsPane.h"

#include "SettingsTestSupport.h"
#include "services/platform/InMemorySecretStore.h"
#include "services/online/OpenAIKeychainService.h"

#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

class IntelligenceSettingsPaneTest : public SettingsDefaultsTest {
protected:
    void SetUp() override
    {
        // The base set-up has to be called explicitly, because this override replaces it. The
        // store is made anew for each test, so no key or planted failure carries over.
        SettingsDefaultsTest::SetUp();
        secrets = std::make_shared<InMemorySecretStore>();
    }

    std::unique_ptr<IntelligenceSettingsPane> makePane()
    {
        // The callback captures the fixture, so a pane must be gone before the fixture is. Panes
        // held in test locals meet this.
        return std::make_unique<IntelligenceSettingsPane>(secrets, [this](const QUrl& url) { opened.push_back(url); });
    }

    // Everything the pane shows as text, to prove a key never appears in it.
    static QString everyShownText(const IntelligenceSettingsPane& pane)
    {
        QStringList texts;
        for (QLabel* label : pane.findChildren<QLabel*>())
            texts << label->text() << label->toolTip();
        // text() returns the real content even in Password mode, while displayText() returns what
        // is drawn, so both are collected.
        for (QLineEdit* field : pane.findChildren<QLineEdit*>())
            texts << field->text() << field->placeholderText() << field->displayText();
        // The separator keeps two neighbouring texts from joining into a false match.
        return texts.join('\n');
    }

    std::shared_ptr<InMemorySecretStore> secrets;
    std::vector<QUrl> opened;
};

TEST_F(IntelligenceSettingsPaneTest, AFreshAccountHasNothingToSaveOrRemove)
{
    const auto pane = makePane();
    EXPECT_EQ(pane->summaryLabel()->text(), "Bring your own OpenAI API key");
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    EXPECT_FALSE(pane->removeButton()->isEnabled());
    EXPECT_FALSE(pane->enableGenerativeFillToggle()->isChecked());
    // Generative fill needs a key, so its switch is locked here, while the selection context
    // switch starts on and can be used without one.
    EXPECT_FALSE(pane->enableGenerativeFillToggle()->isEnabled());
    EXPECT_TRUE(pane->sendSelectionContextToggle()->isChecked());
    EXPECT_TRUE(pane->sendSelectionContextToggle()->isEnabled());
    EXPECT_EQ(pane->connectionLabel()->text(), "Not connected");
    EXPECT_EQ(pane->keyStatusMessage(), "No key saved");
    EXPECT_EQ(pane->apiKeyInput()->placeholderText(), "sk-...");
    EXPECT_EQ(pane->apiKeyInput()->echoMode(), QLineEdit::Password);
}

TEST_F(IntelligenceSettingsPaneTest, SavingStoresTheTrimmedKeyAndEmptiesTheField)
{
    const auto pane = makePane();
    for (const char* typed : {"   ", "\n\t "}) {
        pane->apiKeyInput()->setText(QString::fromLatin1(typed));
        EXPECT_FALSE(pane->saveButton()->isEnabled()) << "blank input";
        // A disabled button ignores click(), so the method is called directly to show that it
        // refuses blank input by itself.
        pane->saveAPIKey();
        EXPECT_FALSE(secrets->item);
    }

    // Leading spaces and the trailing newline are trimmed: 16 typed characters become the 13 bytes
    // of "sk-test-first".
    pane->apiKeyInput()->setText("  sk-test-first\n");
    EXPECT_TRUE(pane->saveButton()->isEnabled());
    pane->saveButton()->click();
    // Stops the test here if nothing was stored, since the next line dereferences the optional.
    ASSERT_TRUE(secrets->item);
    EXPECT_EQ(*secrets->item, QByteArray("sk-test-first"));
    EXPECT_TRUE(pane->apiKeyInput()->text().isEmpty());
    EXPECT_TRUE(pane->hasSavedAPIKey());
    EXPECT_EQ(pane->summaryLabel()->text(), "API key saved in keyring");
    EXPECT_EQ(pane->apiKeyInput()->placeholderText(), "Saved API key");
    EXPECT_EQ(pane->keyStatusMessage(), "Saved in keyring");
    EXPECT_EQ(pane->connectionLabel()->text(), "Connected with BYOK");
    // The connection text is persisted as well as shown, so the two must agree.
    EXPECT_EQ(stored(IntelligenceSettingsPane::connectionStatusKey).toString(), "Connected with BYOK");
    EXPECT_TRUE(pane->removeButton()->isEnabled());
    EXPECT_TRUE(pane->enableGenerativeFillToggle()->isEnabled());
    EXPECT_FALSE(pane->enableGenerativeFillToggle()->isChecked()) << "saving leaves the switch alone";

    // A second save replaces the one stored key.
    pane->apiKeyInput()->setText("sk-test-second");
    pane->saveAPIKey();
    EXPECT_EQ(*secrets->item, QByteArray("sk-test-second"));
    // One write for the button click and one for the direct call; the blank attempts add none.
    EXPECT_EQ(secrets->writeCount, 2);
    // Both saved keys begin with this prefix, so one search covers the replaced key and the
    // current one.
    EXPECT_FALSE(everyShownText(*pane).contains("sk-test-")) << "the stored key is never shown";
}

TEST_F(IntelligenceSettingsPaneTest, AFailedSaveKeepsTheTypedKeyAndShowsWhy)
{
    const auto pane = makePane();
    // While this text is set, writes to the store fail with it, and the pane shows it word for
    // word. The typed key stays in the field for another try.
    secrets->writeFailure = QStringLiteral("The keyring is locked.");
    pane->apiKeyInput()->setText("sk-retry");
    pane->saveAPIKey();
    EXPECT_EQ(pane->apiKeyInput()->text(), "sk-retry");
    EXPECT_EQ(pane->keyStatusMessage(), "The keyring is locked.");
    EXPECT_FALSE(pane->hasSavedAPIKey());
    EXPECT_EQ(pane->connectionLabel()->text(), "Not connected");

    // A key with a control character inside is refused, not stored.
    secrets->writeFailure.reset();
    // The newline sits inside the key, so trimming cannot remove it as it does a trailing one.
    // With the planted failure cleared, the refusal cannot come from that.
    pane->apiKeyInput()->setText("sk-a\nInjected: header");
    pane->saveAPIKey();
    EXPECT_FALSE(secrets->item);
    EXPECT_EQ(pane->keyStatusMessage(), OpenAIKeychainService::controlCharactersDescription());
}

TEST_F(IntelligenceSettingsPaneTest, RemovingResetsThePaneAndTurnsGenerativeFillOff)
{
    secrets->item = QByteArray("sk-stored");
    const auto pane = makePane();
    EXPECT_TRUE(pane->hasSavedAPIKey());
    pane->enableGenerativeFillToggle()->click();
    EXPECT_EQ(stored(IntelligenceSettingsPane::enableGenerativeFillKey).toString(), "true");

    pane->removeButton()->click();
    EXPECT_FALSE(secrets->item);
    // The switch goes off both on screen and in the defaults. Saving a key does not touch it, so a
    // value left at "true" would still be there when the next key is saved.
    EXPECT_FALSE(pane->enableGenerativeFillToggle()->isChecked());
    EXPECT_FALSE(pane->enableGenerativeFillToggle()->isEnabled());
    EXPECT_EQ(stored(IntelligenceSettingsPane::enableGenerativeFillKey).toString(), "false");
    EXPECT_EQ(pane->keyStatusMessage(), "No key saved");
    EXPECT_EQ(pane->connectionLabel()->text(), "Not connected");
    EXPECT_FALSE(pane->removeButton()->isEnabled());

    // Removed elsewhere while the pane still shows a key: removing still succeeds.
    secrets->item = QByteArray("sk-again");
    // The refresh makes the pane notice the new key. Emptying the store afterwards leaves the pane
    // out of date, which is the case being tested.
    pane->refreshKeyStatus();
    secrets->item.reset();
    pane->removeAPIKey();
    EXPECT_EQ(pane->keyStatusMessage(), "No key saved");
    EXPECT_FALSE(pane->hasSavedAPIKey());
}

TEST_F(IntelligenceSettingsPaneTest, AFailedRemovalChangesNothingButTheStatusLine)
{
    secrets->item = QByteArray("sk-stored");
    const auto pane = makePane();
    // Turned on first, so that an unchanged switch can be told from one that was reset to off.
    pane->enableGenerativeFillToggle()->click();
    secrets->removeFailure = QStringLiteral("The keyring could not remove the key.");
    pane->removeAPIKey();
    EXPECT_EQ(pane->keyStatusMessage(), "The keyring could not remove the key.");
    EXPECT_TRUE(pane->hasSavedAPIKey());
    EXPECT_TRUE(pane->enableGenerativeFillToggle()->isChecked());
    EXPECT_EQ(*secrets->item, QByteArray("sk-stored"));
}

TEST_F(IntelligenceSettingsPaneTest, TheEyeShowsAndHidesOnlyWhatWasTyped)
{
    // The stored and typed keys differ, so the checks can tell which of them is shown.
    secrets->item = QByteArray("sk-stored");
    const auto pane = makePane();
    EXPECT_EQ(pane->revealButton()->toolTip(), "Show API key");
    pane->apiKeyInput()->setText("sk-typed");
    pane->revealButton()->click();
    EXPECT_TRUE(pane->isShowingAPIKey());
    EXPECT_EQ(pane->apiKeyInput()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(pane->apiKeyInput()->text(), "sk-typed");
    EXPECT_EQ(pane->apiKeyInput()->placeholderText(), "sk-...");
    EXPECT_EQ(pane->revealButton()->toolTip(), "Hide API key");
    pane->revealButton()->click();
    EXPECT_EQ(pane->apiKeyInput()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pane->apiKeyInput()->text(), "sk-typed");

    pane->apiKeyInput()->clear();
    // Revealing an empty field is where a stored key would appear if the pane loaded it for
    // display.
    pane->revealButton()->click();
    EXPECT_TRUE(pane->apiKeyInput()->displayText().isEmpty()) << "the stored key is never put in the field";
}

TEST_F(IntelligenceSettingsPaneTest, EachVisitRereadsTheKeyringAndTheSwitchesKeepTheirKeys)
{
    auto pane = makePane();
    pane->sendSelectionContextToggle()->click();
    EXPECT_EQ(stored(IntelligenceSettingsPane::sendSelectionContextKey).toString(), "false");
    secrets->item = QByteArray("sk-elsewhere");
    // The second pane is built before the assignment destroys the first, and it has to find both
    // the key and the changed switch by reading them itself.
    pane = makePane();
    EXPECT_TRUE(pane->hasSavedAPIKey());
    EXPECT_FALSE(pane->sendSelectionContextToggle()->isChecked());

    pane->getAPIKeyButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "https");
}

}

TEST_F(IntelligenceSettingsPaneTest, ALongKeyringErrorWrapsAndKeepsTheKeyControlsInView)
{
    const auto pane = makePane();
    // The fixed width is too narrow for the message on one line, so it has to wrap or push the
    // content wider.
    pane->resize(600, 700);
    pane->show();
    secrets->writeFailure = QStringLiteral("The secret service could not store the item because the default collection "
                                           "is locked and no prompt could be shown on this session (org.freedesktop."
                                           "Secret.Error.IsLocked: Cannot create an item in a locked collection).");
    pane->apiKeyInput()->setText("sk-long");
    pane->saveAPIKey();
    // Lets pending layout work run, so that the geometry read below is current.
    QApplication::processEvents();
    EXPECT_EQ(pane->keyStatusMessage(), *secrets->writeFailure);
    // A maximum of 0 means there is nothing to scroll to sideways.
    EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0);
    for (QWidget* control : {static_cast<QWidget*>(pane->apiKeyInput()), static_cast<QWidget*>(pane->statusLabel())}) {
        // Control positions are relative to their parents, so they are mapped to the viewport
        // before being compared with its width.
        const QRect shown(control->mapTo(pane->viewport(), QPoint(0, 0)), control->size());
        EXPECT_LE(shown.right(), pane->viewport()->width()) << control->metaObject()->className();
    }
    // More than one and a half line heights means at least two lines. With a 20 pixel font height
    // the bound is 30: one line of 20 fails and two of 40 pass.
    EXPECT_GT(pane->statusLabel()->height(), pane->statusLabel()->fontMetrics().height() * 3 / 2);
}
