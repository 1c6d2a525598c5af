#pragma once

#include "models/Result.h"
#include "services/platform/SecretStore.h"

#include <QString>

#include <memory>
#include <optional>

// The user's OpenAI API key, kept in exactly one place: one item of the desktop keyring
// (the Secret Service), service "Sablecrest.OpenAI", account "OpenAIAPIKey". Never in the
// settings, a file or a log, and there is no fallback store when no keyring is available.
// The program makes that item's store once and hands it to whoever reads or changes the key.
//
// A key holding control characters (a line break could add request headers) is refused when
// saved and reads as no key when an item holds one.
namespace OpenAIKeychainService {

inline constexpr const char* service = "Sablecrest.OpenAI";
inline constexpr const char* account = "OpenAIAPIKey";

// The desktop keyring's item for the key.
std::shared_ptr<SecretStore> desktopKeyring();

// The stored key as it was saved (not trimmed); nothing when there is no item, the keyring
// cannot be read, or the item is empty, not UTF-8 or holds control characters.
std::optional<QString> loadAPIKey(SecretStore& keys);

// Saves the key's UTF-8 bytes as they are (callers trim and check for emptiness), replacing
// any stored key. Fails with a readable description when the keyring refuses or is missing;
// a failed save leaves the previous key in place.
Status saveAPIKey(SecretStore& keys, const QString& key);

// Removes the key; no stored key counts as success.
Status deleteAPIKey(SecretStore& keys);

// True when the text holds a C0 or C1 control character or DEL.
bool containsControlCharacters(const QString& text);

// The description of refusing such a key.
QString controlCharactersDescription();

}
