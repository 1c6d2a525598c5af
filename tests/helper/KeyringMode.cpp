// GLib's headers use the word "signals", which Qt's headers define as a macro: they come first.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include "services/online/OpenAIKeychainService.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <optional>

// The key store against a real Secret Service, run by the keyring tests in a process of its
// own: "keyring-roundtrip <gnome-keyring-daemon>" inside a private D-Bus session (the parent
// starts it under dbus-run-session), "keyring-absent" with a session bus address that leads
// nowhere. Prints one line per step; exits 0 when every expectation held.

namespace {

// One stream serves the whole process, built on the first call. Callers end their lines with
// Qt::endl, which flushes, so a finished step is already printed if a later one hangs.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Only prints and yields exit code 1; the run ends because the caller returns this value.
int failed(const QString& why)
{
    out() << "FAIL " << why << Qt::endl;
    return 1;
}

// Asks the bus itself who owns the name, so the answer does not depend on the service replying. A
// missing bus, a failed call and an unowned name all give false, which lets the caller simply
// poll.
bool secretServiceOnBus()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The call takes over the floating argument tuple, so it is not freed here. Naming "(b)" as
    // the reply type turns a reply of another shape into an error, which keeps the unpacking below
    // valid.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    // Released before the reply is examined, so both ways out have dropped this reference.
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    // Must be a gboolean, which is int-sized: g_variant_get writes that many bytes, more than a
    // bool holds.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// The item as any Secret Service client finds it by its service and account alone.
std::optional<QString> lookupByServiceAndAccount()
{
    // The table has no free functions because its keys and values are string literals; the casts
    // only satisfy the void pointer parameters.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("Sablecrest.OpenAI"));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>("OpenAIAPIKey"));
    GError* error = nullptr;
    // With no schema given, only the two attributes decide the match. No item and a failed lookup
    // both come back as null and end as nullopt.
    gchar* password = secret_password_lookupv_sync(nullptr, attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    g_clear_error(&error);
    if (!password)
        return std::nullopt;
    const QString text = QString::fromUtf8(password);
    secret_password_free(password);
    return text;
}

// Each step starts from the state the one before left, so their order matters, and the first
// failure ends the run. It needs a running service whose keyring holds no key yet.
int roundTrip()
{
    // The Greek letters show whether a key outside ASCII survives being stored and read back.
    const QString first = QStringLiteral("sk-integration-Ωμ-1");
    const QString second = QStringLiteral("sk-integration-2");
    const std::shared_ptr<SecretStore> keyring = OpenAIKeychainService::desktopKeyring();
    if (OpenAIKeychainService::loadAPIKey(*keyring))
        return failed(QStringLiteral("a fresh keyring already holds a key"));
    out() << "absent at start" << Qt::endl;

    if (const Status saved = OpenAIKeychainService::saveAPIKey(*keyring, first); !saved)
        return failed(QStringLiteral("first save: ") + saved.error());
    if (OpenAIKeychainService::loadAPIKey(*keyring) != first)
        return failed(QStringLiteral("first key did not read back"));
    // Goes round the key service and asks libsecret directly, so a key stored under other
    // attributes fails here even though the load above found it.
    if (lookupByServiceAndAccount() != first)
        return failed(QStringLiteral("the item is not found by service and account"));
    out() << "saved and loaded" << Qt::endl;

    if (const Status saved = OpenAIKeychainService::saveAPIKey(*keyring, second); !saved)
        return failed(QStringLiteral("second save: ") + saved.error());
    if (OpenAIKeychainService::loadAPIKey(*keyring) != second)
        return failed(QStringLiteral("second key did not replace the first"));
    out() << "replaced" << Qt::endl;

    // Here a successful save is the failure. The text after the line break has the form of a
    // second HTTP header.
    if (OpenAIKeychainService::saveAPIKey(*keyring, QStringLiteral("sk-bad\nX-Forged: 1")))
        return failed(QStringLiteral("a key with a line break was saved"));
    if (OpenAIKeychainService::loadAPIKey(*keyring) != second)
        return failed(QStringLiteral("a refused save changed the stored key"));
    out() << "refused a line break" << Qt::endl;

    if (const Status deleted = OpenAIKeychainService::deleteAPIKey(*keyring); !deleted)
        return failed(QStringLiteral("delete: ") + deleted.error());
    if (OpenAIKeychainService::loadAPIKey(*keyring) || lookupByServiceAndAccount())
        return failed(QStringLiteral("the key survived its deletion"));
    // Deleting when nothing is stored must count as success.
    if (const Status again = OpenAIKeychainService::deleteAPIKey(*keyring); !again)
        return failed(QStringLiteral("deleting no key: ") + again.error());
    out() << "deleted" << Qt::endl;
    return 0;
}

int roundTripWithDaemon(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return failed(QStringLiteral("no gnome-keyring-daemon given"));
    // The login keyring is made and unlocked with the password read from stdin. An empty one
    // makes no keyring at all (a later save would need a prompt), so a throwaway one is fed:
    // the keyring lives in the run's temporary home and goes with it.
    QProcess daemon;
    // Standard output stays captured, for the failure message below.
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In the foreground the daemon remains this process's child, so its state, exit code and
    // termination can be followed through QProcess.
    daemon.start(arguments.front(), {QStringLiteral("--unlock"), QStringLiteral("--foreground"),
                                     QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted(5000))
        return failed(QStringLiteral("gnome-keyring-daemon did not start: ") + daemon.errorString());
    daemon.write("throwaway-test-keyring");
    daemon.waitForBytesWritten(5000);
    // End of input tells the daemon that the password is complete.
    daemon.closeWriteChannel();

    // A started daemon may not own its bus name yet. One query can block for 2 seconds, so the
    // wait may run somewhat past 10.
    const QDeadlineTimer deadline(10'000);
    while (!secretServiceOnBus()) {
        if (deadline.hasExpired() || daemon.state() == QProcess::NotRunning) {
            // Noted before the kill, after which the daemon would count as not running in either
            // case.
            const bool exited = daemon.state() == QProcess::NotRunning;
            daemon.kill();
            daemon.waitForFinished(2000);
            return failed(QStringLiteral("the keyring daemon never appeared on the session bus (%1; said: %2)")
                              .arg(exited ? QStringLiteral("it exited with %1").arg(daemon.exitCode()) : QStringLiteral("still running"),
                                   QString::fromUtf8(daemon.readAllStandardOutput())));
        }
        QThread::msleep(50);
    }
    out() << "keyring running" << Qt::endl;

    // Kept rather than returned at once, so that the daemon is stopped after a failure too.
    const int result = roundTrip();
    daemon.terminate();
    if (!daemon.waitForFinished(3000)) {
        daemon.kill();
        daemon.waitForFinished(2000);
    }
    return result;
}

int withoutSecretService()
{
    const QString key = QStringLiteral("sk-nowhere-123");
    const std::shared_ptr<SecretStore> keyring = OpenAIKeychainService::desktopKeyring();
    const Status saved = OpenAIKeychainService::saveAPIKey(*keyring, key);
    if (saved)
        return failed(QStringLiteral("saving succeeded without a Secret Service"));
    // The message must say something and must not contain the key, since it is printed next.
    if (saved.error().trimmed().isEmpty() || saved.error().contains(key))
        return failed(QStringLiteral("unreadable save error"));
    out() << "save error: " << saved.error() << Qt::endl;
    if (OpenAIKeychainService::loadAPIKey(*keyring))
        return failed(QStringLiteral("a key was loaded without a Secret Service"));
    out() << "load: absent" << Qt::endl;
    return 0;
}

}

int runKeyringMode(const QString& mode, const QStringList& arguments)
{
    if (mode == QLatin1String("keyring-roundtrip"))
        return roundTripWithDaemon(arguments);
    if (mode == QLatin1String("keyring-absent"))
        return withoutSecretService();
    return failed(QStringLiteral("unknown mode ") + mode);
}
