#include <QGuiApplication>
#include <gtest/gtest.h>

// Core tests draw text and images, which needs a GUI application object but no windows.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName("SablecrestTests");
    QCoreApplication::setApplicationName("SablecrestTests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
