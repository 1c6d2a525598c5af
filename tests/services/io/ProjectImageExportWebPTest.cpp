/*
 * Exercises the routes a WebP save can take: Qt's own writer, an external cwebp process, or a
 * refusal when neither is available. The fixture gives each case separate folders for the
 * destination, for TMPDIR and for scripts that play the encoder. A case sets the service's testing
 * hooks first, because the save inside exportWebP() runs under whatever they hold at that moment.
 * It then judges the returned status, the destination and what is left under TMPDIR.
 */
#include "services/io/ProjectImageExportService.h"

#include "ExportTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ExportTest;

namespace {

const QString systemEncoder = QStringLiteral("/usr/bin/cwebp");
const QString unavailableText = QStringLiteral("WebP export requires Qt's WebP image plugin or the cwebp command-line encoder.");

// Runs every case with a temporary folder of its own as TMPDIR, so that what the encoder
// path leaves behind is visible, and undoes every seam afterwards.
class WebPExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid() && tmp.isValid() && tools.isValid());
        savedTmp = qgetenv("TMPDIR");
        // qgetenv gives an empty array for an unset variable and for an empty one alike, so this
        // flag tells TearDown whether to restore TMPDIR or to remove it.
        hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        // The three folders are members and exist before SetUp runs, so none of them is created
        // inside tmp, which therefore starts out empty.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        destination = folder.filePath("image.webp");
    }

    void TearDown() override
    {
        if (hadTmp)
            qputenv("TMPDIR", savedTmp);
        else
            qunsetenv("TMPDIR");
        ProjectImageExportService::Testing::resetForTesting();
    }

    // An executable shell script standing in for cwebp.
    QString fakeEncoder(const QString& name, const QByteArray& body)
    {
        const QString path = tools.filePath(name);
        EXPECT_TRUE(writeFile(path, "#!/bin/sh\n" + body + "\n"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    void useOnlyEncoder(const QString& path)
    {
        ProjectImageExportService::Testing::setQtWebPWriterDisabled(true);
        ProjectImageExportService::Testing::setWebPEncoderCandidates({path});
    }

    Status exportWebP()
    {
        return ProjectImageExportService::save(halfRedProject(), QUrl::fromLocalFile(destination), SaveFormat::webp);
    }

    // Hidden entries are listed too, so a leftover whose name starts with a dot also counts.
    bool temporaryFolderIsEmpty() const
    {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }

    QTemporaryDir folder, tmp, tools;
    QString destination;
    QByteArray savedTmp;
    bool hadTmp = false;
};

void expectWhiteBackedWebP(const QString& path)
{
    const Decoded back = decodeFile(path);
    EXPECT_EQ(back.format, "webp");
    // The size must hold before pixels at fixed positions are read. A fatal failure here leaves
    // this helper only; the calling test carries on.
    ASSERT_EQ(back.image.size(), QSize(32, 16));
    EXPECT_EQ(qAlpha(back.image.pixel(28, 8)), 255);
    // The limit of 240 instead of 255 leaves room for lossy compression.
    EXPECT_GE(qGreen(back.image.pixel(28, 8)), 240);
    EXPECT_GE(qRed(back.image.pixel(4, 8)), 240);
}

}

TEST_F(WebPExportTest, QtsWriterIsUsedWhenItCanWriteAndNoProcessStarts)
{
    const QString marker = tools.filePath("started");
    // Had this script been started, it would have left the marker file and made the encoder fail,
    // so both checks below would notice.
    ProjectImageExportService::Testing::setWebPEncoderCandidates({fakeEncoder("cwebp", "touch '" + marker.toUtf8() + "'; exit 1")});
    const Status status = exportWebP();
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    EXPECT_FALSE(QFile::exists(marker));
    expectWhiteBackedWebP(destination);
}

TEST_F(WebPExportTest, FallsBackToCWebPWithTheFixedArgumentsAndLeavesNoTemporaryFile)
{
    if (!QFileInfo(systemEncoder).isExecutable())
        GTEST_SKIP() << "cwebp is not installed";
    const QString arguments = tools.filePath("arguments");
    // The script records its arguments one to a line, then hands the same ones to the real
    // encoder, so the result is a genuine WebP file.
    useOnlyEncoder(fakeEncoder("cwebp", "printf '%s\\n' \"$@\" > '" + arguments.toUtf8() + "'\nexec " + systemEncoder.toUtf8() + " \"$@\""));
    const Status status = exportWebP();
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    expectWhiteBackedWebP(destination);
    const QStringList passed = QString::fromUtf8(fileBytes(arguments)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(passed.size(), 6);
    EXPECT_EQ(passed.mid(0, 3), (QStringList{"-quiet", "-q", "92"}));
    EXPECT_TRUE(passed[3].startsWith(tmp.path() + "/") && passed[3].endsWith(".png")) << passed[3].toStdString();
    EXPECT_EQ(passed[4], "-o");
    EXPECT_TRUE(passed[5].startsWith(tmp.path() + "/")) << "the encoder writes into the private folder, never the destination";
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(WebPExportTest, WithoutQtAndWithoutCWebPTheExportIsRefused)
{
    const QString notExecutable = tools.filePath("cwebp");
    ASSERT_TRUE(writeFile(notExecutable, "#!/bin/sh\nexit 0\n"));
    // Three ways of having no encoder: no candidates, a path where nothing exists, and a file that
    // lacks the execute permission.
    for (const QStringList& candidates : {QStringList{}, QStringList{tools.filePath("missing")}, QStringList{notExecutable}}) {
        ProjectImageExportService::Testing::setQtWebPWriterDisabled(true);
        ProjectImageExportService::Testing::setWebPEncoderCandidates(candidates);
        const Status status = exportWebP();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), unavailableText);
        EXPECT_FALSE(QFile::exists(destination));
    }
}

TEST_F(WebPExportTest, AFailingEncoderIsAnEncodingFailureAndKeepsThePreviousFile)
{
    ASSERT_TRUE(writeFile(destination, "previous"));
    // The sixth argument is the output path, as the fallback test checks at index 5, so the script
    // fails after writing half a result there.
    useOnlyEncoder(fakeEncoder("cwebp", "echo partial > \"$6\"; exit 1"));
    const Status status = exportWebP();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "The image could not be encoded.");
    EXPECT_EQ(fileBytes(destination), "previous");
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(WebPExportTest, AHangingEncoderIsKilledAtItsTimeLimit)
{
    // With exec, sleep takes over the shell's own process, so killing the encoder ends the sleep
    // as well and leaves no child running.
    useOnlyEncoder(fakeEncoder("cwebp", "exec sleep 30"));
    ProjectImageExportService::Testing::setWebPEncoderTimeout(300);
    const Status status = exportWebP();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "The image could not be encoded.");
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_TRUE(temporaryFolderIsEmpty());
}
