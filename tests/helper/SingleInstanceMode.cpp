#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

// Child of the hand-over tests, "single-instance <name> <timeout ms> [files...]": starts as main
// does, on the socket `name`. When a running program takes the files it prints "handed over" and
// ends; otherwise it listens in that one's place and prints "listening", then "received" and the
// paths (joined by '|') of every launch handed to it, until its input says "end" or closes. It
// then stops listening as main's end does.
int runSingleInstance(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return 2;
    QTextStream out(stdout);
    SingleInstance instance(arguments[0]);
    if (instance.handOver(arguments.mid(2), arguments[1].toInt())) {
        out << "handed over" << Qt::endl;
        return 0;
    }
    if (!instance.listen())
        return 3;
    out << "listening" << Qt::endl;
    QObject::connect(&instance, &SingleInstance::filesReceived,
                     [&out](const QStringList& paths) { out << "received " << paths.join(QLatin1Char('|')) << Qt::endl; });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char line[64] = {};
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (size <= 0 || QByteArray(line).startsWith("end")) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
        }
    });
    const int status = QCoreApplication::exec();
    instance.stopListening();
    return status;
}
