#include <QCoreApplication>
#include <QTextStream>

// Child process for crash-safety tests. Each test registers a mode here; the parent
// starts this program with the mode's name and kills it at random moments.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "usage: sablecrest_test_helper <mode> [args]\n";
    return 2;
}
