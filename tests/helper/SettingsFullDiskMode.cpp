#include "common/FullDisk.h"
#include "services/platform/UserDefaults.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

// Child of the settings-on-a-full-disk test, "settings-full-disk <stays-full|has-room-at-the-end>":
// changes the setting "Test.last" to 7 while no file can grow, as on a full disk, so that its
// write fails, and prints whether a flush then said the file holds it ("flushed" or "not
// flushed"). That change is the session's last; the disk stays full to the end or has room again
// before the program ends.
int runSettingsFullDisk(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    const bool staysFull = arguments[0] == QLatin1String("stays-full");
    if (!staysFull && arguments[0] != QLatin1String("has-room-at-the-end"))
        return 2;
    // Lasts past the application object's end, where the program makes its last writes.
    static std::optional<FullDisk> fullDisk;
    fullDisk.emplace();
    UserDefaults::setValue(QStringLiteral("Test.last"), 7);
    const bool flushed = UserDefaults::flush();
    QTextStream(stdout) << (flushed ? "flushed" : "not flushed") << '\n';
    if (!staysFull)
        fullDisk.reset();
    return 0;
}
