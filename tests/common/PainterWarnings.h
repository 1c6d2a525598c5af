#pragma once

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

// Qt tells of a painter that cannot paint (one begun on a device another painter is painting,
// one used after its begin failed, one on a widget outside its paint event) only by a warning
// on stderr, and paints nothing. In the UI test program every such warning fails the test it
// comes in; a test can also read those that came since a point of its own.
namespace PainterWarnings {

struct Log {
    std::mutex mutex;
    std::vector<QString> messages;
    QtMessageHandler previous = nullptr;
};

inline Log& log()
{
    static Log instance;
    return instance;
}

inline bool isPainterWarning(const QString& message) { return message.startsWith(QLatin1String("QPainter")); }

inline void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Log& state = log();
    if (isPainterWarning(message)) {
        {
            const std::lock_guard lock(state.mutex);
            state.messages.push_back(message);
        }
        ADD_FAILURE() << "Qt: " << message.toStdString();
    }
    if (state.previous)
        state.previous(type, context, message);
}

// From now on every painter warning fails the current test; messages still reach the
// handler that was installed before.
inline void failTestsOnThem() { log().previous = qInstallMessageHandler(&handle); }

// How many came so far, and those that came after the first `mark`.
inline size_t count()
{
    Log& state = log();
    const std::lock_guard lock(state.mutex);
    return state.messages.size();
}

inline std::vector<QString> since(size_t mark)
{
    Log& state = log();
    const std::lock_guard lock(state.mutex);
    return {state.messages.begin() + std::ptrdiff_t(std::min(mark, state.messages.size())), state.messages.end()};
}

}
