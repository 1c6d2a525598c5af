#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

// Hands the files of a second launch to the running program over a local socket that only the
// same user can reach. The running program accepts nothing but absolute file paths, and answers
// the launch once it has taken them; a launch without that answer opens its files itself.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // A socket path in the user's private runtime folder, else one named after the user id.
    static QString defaultServerName();

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Second launch: delivers the paths (empty: a reopen request) to a running program and
    // waits, `timeoutMs` at most, for its answer. True only when one answered that it took them;
    // false when none is listening, none answered in time or the one listening is ending.
    bool handOver(const QStringList& paths, int timeoutMs = defaultHandOverTimeoutMs) const;
    // First launch: starts listening, replacing a socket left behind by a crashed run.
    bool listen();
    // The program is ending: it takes no more files, and a launch from now on finds nobody
    // listening and starts the program itself, rather than hand its files to one that would
    // never open them. A launch whose message is still being read is let go unanswered.
    void stopListening();

    // The message for a hand-over and its validating reader (nothing for anything malformed).
    static QByteArray encodeMessage(const QStringList& paths);
    static std::optional<QStringList> decodeMessage(const QByteArray& message);
    static constexpr int maximumMessageBytes = 256 * 1024;
    static constexpr int maximumPaths = 256;
    // The running program's answer once it has taken the files of a message.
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

    QString serverName_;
    QLocalServer* server_ = nullptr;
    bool taking_ = true;
};
