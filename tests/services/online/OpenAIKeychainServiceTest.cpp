/*
 * Checks how the API key is saved, loaded and deleted through a secret store that lives in memory.
 * Tests go through the service, or set the store's item and failure texts directly to bring about
 * states that saving would refuse. Loading gives no key for anything unusable, while saving and
 * deleting report why they failed.
 */
#include "services/online/OpenAIKeychainService.h"

#include "services/platform/InMemorySecretStore.h"

#include <gtest/gtest.h>

namespace {

class OpenAIKeychainServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
};

TEST_F(OpenAIKeychainServiceTest, SaveLoadReplaceAndDelete)
{
    EXPECT_FALSE(OpenAIKeychainService::loadAPIKey(*store));

    // Saved and read back exactly, spaces and all: trimming is the settings pane's business.
    const QString key = QStringLiteral(" sk-proj-Ωμέγα-123 ");
    ASSERT_TRUE(OpenAIKeychainService::saveAPIKey(*store, key));
    // The store holds the key as UTF-8, which the Greek letters put to the test.
    EXPECT_EQ(store->item, key.toUtf8());
    EXPECT_EQ(OpenAIKeychainService::loadAPIKey(*store), key);

    ASSERT_TRUE(OpenAIKeychainService::saveAPIKey(*store, QStringLiteral("sk-second")));
    EXPECT_EQ(OpenAIKeychainService::loadAPIKey(*store), QStringLiteral("sk-second"));

    ASSERT_TRUE(OpenAIKeychainService::deleteAPIKey(*store));
    EXPECT_FALSE(OpenAIKeychainService::loadAPIKey(*store));
    EXPECT_FALSE(store->item);
    EXPECT_TRUE(OpenAIKeychainService::deleteAPIKey(*store)) << "deleting no key succeeds";
}

TEST_F(OpenAIKeychainServiceTest, KeyWithControlCharactersIsNeverSaved)
{
    ASSERT_TRUE(OpenAIKeychainService::saveAPIKey(*store, QStringLiteral("sk-good")));
    // The explicit length 6 keeps the text from ending at the null character. The split literal
    // stops "\x7f" from taking "abc" as more hex digits. U+0085 is a control character beyond
    // ASCII.
    const QString bad[] = {
        QStringLiteral("sk-abc\r\nX-Forged: 1"),
        QStringLiteral("sk-abc\n"),
        QStringLiteral("sk\tabc"),
        QString::fromUtf16(u"sk\u0000abc", 6),
        QStringLiteral("sk\x7f" "abc"),
        QString::fromUtf16(u"sk\u0085abc"),
    };
    for (const QString& key : bad) {
        const Status saved = OpenAIKeychainService::saveAPIKey(*store, key);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), OpenAIKeychainService::controlCharactersDescription());
        EXPECT_FALSE(saved.error().contains(QLatin1String("sk")));
    }
    // Only the first, good key was written: the others were refused before they reached the store.
    EXPECT_EQ(store->writeCount, 1);
    EXPECT_EQ(OpenAIKeychainService::loadAPIKey(*store), QStringLiteral("sk-good"));
}

TEST_F(OpenAIKeychainServiceTest, UnusableStoredItemReadsAsNoKey)
{
    // Empty, with control characters, and twice invalid UTF-8: 0xff occurs in no sequence, and
    // 0xc3 lacks its second byte.
    const QByteArray unusable[] = {
        QByteArray(),
        QByteArray("sk-abc\r\nX-Forged: 1"),
        QByteArray("sk-\xff\xfe-abc"),
        QByteArray("sk-\xc3"),
    };
    for (const QByteArray& bytes : unusable) {
        store->item = bytes;
        EXPECT_FALSE(OpenAIKeychainService::loadAPIKey(*store)) << bytes.toHex().constData();
    }
    // The item is usable here, so the read failure alone accounts for the missing key.
    store->item = QByteArray("sk-ok");
    store->readFailure = QStringLiteral("The keyring is locked");
    EXPECT_FALSE(OpenAIKeychainService::loadAPIKey(*store));
}

TEST_F(OpenAIKeychainServiceTest, StoreFailuresReachTheCallerAndLeaveTheKeyInPlace)
{
    store->item = QByteArray("sk-old");
    store->writeFailure = QStringLiteral("The keyring could not save the key: no Secret Service");
    const Status saved = OpenAIKeychainService::saveAPIKey(*store, QStringLiteral("sk-new"));
    ASSERT_FALSE(saved);
    // The store's own text arrives unchanged.
    EXPECT_EQ(saved.error(), *store->writeFailure);
    EXPECT_EQ(store->item, QByteArray("sk-old"));

    store->removeFailure = QStringLiteral("The keyring could not remove the key: locked");
    const Status deleted = OpenAIKeychainService::deleteAPIKey(*store);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), *store->removeFailure);
    // A failed delete leaves the old key readable.
    EXPECT_EQ(OpenAIKeychainService::loadAPIKey(*store), QStringLiteral("sk-old"));
}

}
