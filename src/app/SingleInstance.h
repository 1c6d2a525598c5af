#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

// Hands the files of a second launch to the running program over a local socket that only the
// same user can reach. The running program accepts nothing but absolute file paths, and answers
// the launch once it has taken them; a launch without that answer opens its files itself.
//
// A launch sends its files in messages of bounded size, as many as they need, over one
// connection: each but the last says that more follow, and the running program takes them (and
// answers) only once the last has come and every one of them was sound. A launch with more files
// than one connection may carry connects again for the rest.
//
// The socket's name is the program's that listens there now: a launch that found nobody
// answering puts its own socket in place of the one there, and a program that ends removes the
// name only while it still names the socket that program made.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // A socket path in the user's private runtime folder, else one named after the user id.
    static QString defaultServerName();

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    // As stopListening.
    ~SingleInstance() override;

    // Second launch: delivers the paths (empty: a reopen request) to a running program and
    // waits, `timeoutMs` at most for each connection, for its answer. True only when one answered
    // that it took them all; false when none is listening, none answered in time or the one
    // listening is ending. Then `notTaken`, when given, gets the paths the launch must open itself,
    // in their order: all of them, or those after the ones a program took before it stopped
    // answering.
    bool handOver(const QStringList& paths, int timeoutMs = defaultHandOverTimeoutMs,
                  QStringList* notTaken = nullptr) const;
    // First launch: starts listening, in place of any socket at the name (nobody answered there:
    // one left by a crashed run, or a program that is stalled).
    bool listen();
    // The program is ending: it takes no more files, and a launch from now on finds nobody
    // listening and starts the program itself, rather than hand its files to one that would
    // never open them. A launch whose message is still being read is let go unanswered. The
    // socket's name is removed only when it is still this program's.
    void stopListening();

    // One message of a hand-over, `followedByMore` when another of the same launch comes after
    // it, and the validating reader of a whole launch's messages (nothing for anything malformed).
    static QByteArray encodeMessage(const QStringList& paths, bool followedByMore = false);
    static std::optional<QStringList> decodeMessage(const QByteArray& messages);
    // Bounds of one message, and of the messages of one connection.
    static constexpr int maximumMessageBytes = 256 * 1024;
    static constexpr int maximumPaths = 256;
    static constexpr int maximumMessagesPerConnection = 64;
    // The running program's answer once it has taken the files of a launch.
    static QByteArray takenAnswer();
    // Long enough for a running program whose window's thread a save or an opening holds for a
    // while; a launch that waited this long opens its files itself.
    static constexpr int defaultHandOverTimeoutMs = 10'000;

signals:
    void filesReceived(const QStringList& paths);
    void reopenRequested();

private:
    void accept();
    void read(QLocalSocket* socket);
    bool handOverOneConnection(const QByteArray& messages, int timeoutMs) const;
    void removeOwnSocketFile();

    QString serverName_;
    QLocalServer* server_ = nullptr;
    bool taking_ = true;
    // The socket file this program put at the name, known by its identity on the disk.
    std::optional<std::pair<dev_t, ino_t>> ownSocketFile_;
};
