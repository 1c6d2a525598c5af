/*
 * Turns the API key into the bytes a SecretStore keeps and back, holding no state of its own.
 * Loading decodes strictly and then applies the same character test as saving, so an item written
 * by other means meets it too.
 */
#include "services/online/OpenAIKeychainService.h"

#include "services/platform/SecretServiceStore.h"

#include <QStringDecoder>

namespace {

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut short at the end of the bytes an error, instead of keeping it
    // for a next call.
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
        // A line feed (0x0A) falls in the first range and 0x85 in the second; a space (0x20)
        // passes.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

QString OpenAIKeychainService::controlCharactersDescription()
{
    return QStringLiteral("The API key contains a line break or another control character. Paste the key again without it.");
}

std::shared_ptr<SecretStore> OpenAIKeychainService::desktopKeyring()
{
    return std::make_shared<SecretServiceStore>(QString::fromLatin1(service), QString::fromLatin1(account),
                                                QStringLiteral("Sablecrest OpenAI API key"));
}

std::optional<QString> OpenAIKeychainService::loadAPIKey(SecretStore& keys)
{
    const Result<std::optional<QByteArray>> stored = keys.read();
    // The order matters: a failed read has no value to look at, and a successful one may hold no
    // item.
    if (!stored || !stored.value() || stored.value()->isEmpty())
        return std::nullopt;
    std::optional<QString> key = strictUtf8(*stored.value());
    if (!key || key->isEmpty() || containsControlCharacters(*key))
        return std::nullopt;
    return key;
}

Status OpenAIKeychainService::saveAPIKey(SecretStore& keys, const QString& key)
{
    if (containsControlCharacters(key))
        return Failure{controlCharactersDescription()};
    return keys.write(key.toUtf8());
}

Status OpenAIKeychainService::deleteAPIKey(SecretStore& keys) { return keys.remove(); }
