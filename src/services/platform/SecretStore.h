#pragma once

#include "models/Result.h"

#include <QByteArray>

#include <optional>

// One secret item in a store of secrets, seen as raw bytes: the Secret Service on the desktop,
// memory in tests. Rules about what the bytes may hold belong to the caller.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's bytes; nothing when there is no item; a failure when the store cannot answer.
    virtual Result<std::optional<QByteArray>> read() = 0;
    // Adds the item, or replaces the value of the one that exists.
    virtual Status write(const QByteArray& secret) = 0;
    // Removes the item; that there is none counts as success.
    virtual Status remove() = 0;
};
