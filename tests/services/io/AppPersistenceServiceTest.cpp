#include "common/ReadOnlyDisk.h"
#include "services/io/AppPersistenceService.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>

namespace {

// The helper's recovery write into <disk>/Sablecrest/Autosave on a read-only disk.
QString recoveryWriteOnReadOnlyDisk(const QString& disk, const QString& prepare)
{
    return runHelperOnReadOnlyDisk(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), disk, prepare,
                                   {QStringLiteral("recovery-write"), disk + QStringLiteral("/Sablecrest/Autosave")});
}

}

// A recovery file that cannot be written on a read-only disk says so, whatever state the
// program's folders are in; no step on the way hides the cause behind one of its own words.
TEST(AppPersistenceServiceTest, AReadOnlyDiskIsNamedAsTheCauseOfAFailedRecoveryWrite)
{
    if (!canMountReadOnlyDisks())
        GTEST_SKIP() << "this system gives a process no user and mount namespaces of its own";
    const struct {
        const char* prepare;
        const char* expected; // %1: the disk
    } cases[] = {
        // Folders that another program made, open to everyone: the first one to be made private.
        {"mkdir -p Sablecrest/Autosave && chmod 755 Sablecrest Sablecrest/Autosave",
         "The folder %1/Sablecrest cannot be written: "},
        // Private folders, as the program leaves them: the file itself.
        {"mkdir -p Sablecrest/Autosave && chmod 700 Sablecrest Sablecrest/Autosave",
         "The recovery file could not be created in %1/Sablecrest/Autosave: "},
        // The same with the file of an earlier write there, to be replaced.
        {"mkdir -p Sablecrest/Autosave && chmod 700 Sablecrest Sablecrest/Autosave "
         "&& echo '{}' > Sablecrest/Autosave/Recovery.sablecrestsession "
         "&& chmod 600 Sablecrest/Autosave/Recovery.sablecrestsession",
         "The recovery file could not be created in %1/Sablecrest/Autosave: "},
        // No folders yet.
        {"true", "The folder %1/Sablecrest/Autosave could not be created: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prepare);
        QTemporaryDir disk;
        ASSERT_TRUE(disk.isValid());
        EXPECT_EQ(recoveryWriteOnReadOnlyDisk(disk.path(), QString::fromLatin1(c.prepare)).toStdString(),
                  (QString::fromLatin1(c.expected).arg(disk.path()) + qt_error_string(EROFS)).toStdString());
    }
}
