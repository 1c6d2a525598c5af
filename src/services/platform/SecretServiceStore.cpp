// libsecret's GLib headers use the word "signals", which Qt's headers define as a macro:
// they come first.
#include <libsecret/secret.h>

#include "services/platform/SecretServiceStore.h"

namespace {

const SecretSchema* schema()
{
    // Built once, on the first call, so the returned pointer stays valid. The zeroed slot after
    // the second attribute has a null name, which ends the list.
    static const SecretSchema value = [] {
        SecretSchema s{};
        // With SECRET_SCHEMA_NONE the schema name takes part in matching: under another name,
        // items already stored would not be found.
        s.name = "com.orvel.Sablecrest.GenericPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

// The keyring's own explanation, else its code; never anything about the secret.
QString describe(const char* action, GError* error)
{
    QString reason = error->message ? QString::fromUtf8(error->message).trimmed() : QString();
    if (reason.isEmpty())
        reason = QStringLiteral("Keyring error %1").arg(error->code);
    // The message was copied into reason above; this function owns the error, and callers must not
    // use it afterwards.
    g_error_free(error);
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    // Both arguments go into one arg() call, so a "%1" inside the keyring's message is not itself
    // replaced.
    return QStringLiteral("%1: %2 Make sure a keyring service (such as GNOME Keyring or KWallet) is running and unlocked.")
        .arg(QLatin1String(action), reason);
}

}

// The names are kept as UTF-8 members because libsecret takes char pointers, which must stay valid
// throughout each call.
SecretServiceStore::SecretServiceStore(QString service, QString account, QString label)
    : service_(service.toUtf8())
    , account_(account.toUtf8())
    , label_(label.toUtf8())
{
}

Result<std::optional<QByteArray>> SecretServiceStore::read()
{
    GError* error = nullptr;
    // The attribute names must match the schema, and the closing nullptr ends the variable
    // argument list.
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service_.constData(),
                                                            "account", account_.constData(), nullptr);
    // Checked before the value, since a null value means "no such item" only when no error was
    // set.
    if (error)
        return Failure{describe("The keyring could not be read", error)};
    if (!value)
        return std::optional<QByteArray>();
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    // Copies the bytes by length, so zero bytes survive, and does so before the unref that may
    // free the buffer.
    QByteArray bytes(data, qsizetype(length));
    secret_value_unref(value);
    return std::optional<QByteArray>(std::move(bytes));
}

Status SecretServiceStore::write(const QByteArray& secret)
{
    GError* error = nullptr;
    SecretValue* value = secret_value_new(secret.constData(), gssize(secret.size()), "text/plain");
    // Storing replaces the value of an item with the same attributes, so there is never a second one.
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label_.constData(),
                                                              value, nullptr, &error, "service", service_.constData(),
                                                              "account", account_.constData(), nullptr);
    // Released before the outcome is looked at, so that no return below leaks it.
    secret_value_unref(value);
    if (error)
        return Failure{describe("The keyring could not save the key", error)};
    if (!stored)
        return Failure{QStringLiteral("The keyring could not save the key.")};
    return Done{};
}

Status SecretServiceStore::remove()
{
    GError* error = nullptr;
    // The returned flag, which tells whether an item was removed, is ignored: only an error counts
    // as failure.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service_.constData(), "account",
                               account_.constData(), nullptr);
    if (error)
        return Failure{describe("The keyring could not remove the key", error)};
    return Done{};
}
