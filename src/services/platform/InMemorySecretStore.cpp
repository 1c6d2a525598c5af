/*
 * Keeps one secret in memory; each operation checks its own failure text first and, when set,
 * returns it before touching the item or count.
 */
#include "services/platform/InMemorySecretStore.h"

Result<std::optional<QByteArray>> InMemorySecretStore::read()
{
    if (readFailure)
        return Failure{*readFailure};
    return item;
}

Status InMemorySecretStore::write(const QByteArray& secret)
{
    if (writeFailure)
        return Failure{*writeFailure};
    item = secret;
    ++writeCount;
    return Done{};
}

Status InMemorySecretStore::remove()
{
    if (removeFailure)
        return Failure{*removeFailure};
    item.reset();
    return Done{};
}
