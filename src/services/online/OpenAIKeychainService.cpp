#include "services/online/OpenAIKeychainService.h"

#include "services/platform/SecretServiceStore.h"

#include <QMutex>
#include <QStringDecoder>

namespace {

QMutex storeMutex;
std::shared_ptr<SecretStore> testStore;

std::shared_ptr<SecretStore> currentStore()
{
    QMutexLocker lock(&storeMutex);
    if (testStore)
        return testStore;
    static const auto keyring = std::make_shared<SecretServiceStore>(
        QString::fromLatin1(OpenAIKeychainService::service), QString::fromLatin1(OpenAIKeychainService::account),
        QStringLiteral("Sablecrest OpenAI API key"));
    return keyring;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}

bool OpenAIKeychainService::containsControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

QString OpenAIKeychainService::controlCharactersDescription()
{
    return QStringLiteral("The API key contains a line break or another control character. Paste the key again without it.");
}

std::optional<QString> OpenAIKeychainService::loadAPIKey()
{
    const Result<std::optional<QByteArray>> stored = currentStore()->read();
    if (!stored || !stored.value() || stored.value()->isEmpty())
        return std::nullopt;
    std::optional<QString> key = strictUtf8(*stored.value());
    if (!key || key->isEmpty() || containsControlCharacters(*key))
        return std::nullopt;
    return key;
}

Status OpenAIKeychainService::saveAPIKey(const QString& key)
{
    if (containsControlCharacters(key))
        return Failure{controlCharactersDescription()};
    return currentStore()->write(key.toUtf8());
}

Status OpenAIKeychainService::deleteAPIKey() { return currentStore()->remove(); }

void OpenAIKeychainService::setStoreForTesting(std::shared_ptr<SecretStore> store)
{
    QMutexLocker lock(&storeMutex);
    testStore = std::move(store);
}
