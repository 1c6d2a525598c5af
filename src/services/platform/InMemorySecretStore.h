#pragma once

#include "services/platform/SecretStore.h"

#include <QString>

// A secret item held in memory: for tests, where each operation can be made to fail, and for a
// store given no keyring.
class InMemorySecretStore : public SecretStore {
public:
    Result<std::optional<QByteArray>> read() override;
    Status write(const QByteArray& secret) override;
    Status remove() override;

    std::optional<QByteArray> item;
    // When set, the operation fails with this description and changes nothing.
    std::optional<QString> readFailure;
    std::optional<QString> writeFailure;
    std::optional<QString> removeFailure;
    int writeCount = 0;
};
