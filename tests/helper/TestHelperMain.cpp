#include "HelperModes.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, HelperModeFunction>& modes()
{
    static std::map<std::string, HelperModeFunction> registered;
    return registered;
}

}

bool registerHelperMode(const char* name, HelperModeFunction run)
{
    modes()[name] = run;
    return true;
}

// Child process for crash-safety tests. Each test registers a mode here; the parent
// starts this program with the mode's name and kills it at random moments.
int main(int argc, char** argv)
{
    if (argc >= 2) {
        const auto mode = modes().find(argv[1]);
        if (mode != modes().end())
            return mode->second(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "usage: sablecrest_test_helper <mode> [args]\n";
    return 2;
}
