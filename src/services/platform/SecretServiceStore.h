#pragma once

#include "services/platform/SecretStore.h"

#include <QString>

// One item in the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC…) through
// libsecret's synchronous calls, in the default collection (the user's login keyring),
// named by the attributes "service" and "account". Nothing is ever kept anywhere else.
class SecretServiceStore : public SecretStore {
public:
    SecretServiceStore(QString service, QString account, QString label);

    Result<std::optional<QByteArray>> read() override;
    Status write(const QByteArray& secret) override;
    Status remove() override;

private:
    QByteArray service_;
    QByteArray account_;
    QByteArray label_;
};
