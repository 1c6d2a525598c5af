#include "models/png/PngCodec.h"
#include "services/io/AppPersistenceService.h"
#include "services/io/ImageFileReader.h"
#include "services/io/ProjectFileService.h"
#include "services/io/RegularFileReader.h"
#include "services/online/FeedbackAttachmentService.h"
#include "services/platform/UserDefaults.h"
#include "common/SettingsElsewhere.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A reader that still opens a named pipe in blocking mode would wait for a writer forever.
// This stands in as that writer after a while, so such a reader ends (and its test fails on
// what it read) instead of hanging the run.
class PipeWriterStandIn {
public:
    explicit PipeWriterStandIn(QString path)
        : path_(std::move(path))
        , thread_([this] { run(); })
    {
    }
    ~PipeWriterStandIn()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) {
            // Succeeds only while a reader has the pipe open; closing at once gives it the end.
            const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }

    QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

enum class Shape { pipe, sparse, deviceLink };

const char* name(Shape shape)
{
    switch (shape) {
    case Shape::pipe: return "named pipe";
    case Shape::sparse: return "sparse file";
    case Shape::deviceLink: return "link to /dev/zero";
    }
    return "";
}

// Makes the hostile file at the path: a FIFO, a sparse file of the given size beginning with
// `head`, or a symbolic link to an endless device.
void make(Shape shape, const QString& path, qint64 sparseSize, const QByteArray& head = {})
{
    const QByteArray native = QFile::encodeName(path);
    switch (shape) {
    case Shape::pipe:
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        break;
    case Shape::sparse: {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.constData(), size_t(head.size())), ssize_t(head.size()));
        ASSERT_EQ(::ftruncate(fd, off_t(sparseSize)), 0);
        ::close(fd);
        break;
    }
    case Shape::deviceLink:
        ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0);
        break;
    }
}

constexpr qint64 GiB = qint64(1) << 30;

QByteArray onePixelPng()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return PngCodec::encode(image)->bytes();
}

class OutsideFileReadersTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// Each reader of outside files, given a pipe, a device or a file past its size cap, refuses
// it with a message naming why, without blocking and without reading it.
TEST_F(OutsideFileReadersTest, EveryReaderRefusesPipesDevicesAndOversizedFiles)
{
    struct Reader {
        const char* what;
        QString fileName;
        qint64 oversized;
        QByteArray head;
        std::function<std::optional<QString>(const QString& path)> failure; // nothing when it read
    };
    const std::vector<Reader> readers{
        {"project file", QStringLiteral("p.sablecrest"), 64 * GiB, QByteArray("{"),
         [](const QString& p) {
             const Result<QByteArray> read = ProjectFileService::readProjectData(QUrl::fromLocalFile(p));
             return read.ok() ? std::nullopt : std::optional(read.error());
         }},
        {"image", QStringLiteral("i.png"), 40 * GiB, onePixelPng(),
         [](const QString& p) {
             const Result<PastedImage> read = ImageFileReader::read(p);
             return read.ok() ? std::nullopt : std::optional(read.error());
         }},
        {"vector image", QStringLiteral("v.svg"), 64 * GiB, QByteArray("<svg xmlns='http://www.w3.org/2000/svg'>"),
         [](const QString& p) {
             const Result<QByteArray> read = ImageFileReader::readVectorMarkup(p);
             return read.ok() ? std::nullopt : std::optional(read.error());
         }},
        {"recovery file", QStringLiteral("Recovery.sablecrestsession"), 2 * GiB, QByteArray("{\"projects\": ["),
         [](const QString& p) {
             const AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession(p);
             EXPECT_EQ(read.outcome, AppPersistenceService::AutosaveReadOutcome::unreadable);
             return read.session ? std::nullopt : std::optional(read.problem);
         }},
    };
    for (const Reader& reader : readers) {
        for (const Shape shape : {Shape::pipe, Shape::sparse, Shape::deviceLink}) {
            SCOPED_TRACE(std::string(reader.what) + ", " + name(shape));
            const QString file = path(QString::fromLatin1(name(shape)).replace(u' ', u'-').replace(u'/', u'_') + QLatin1Char('-') + reader.fileName);
            make(shape, file, reader.oversized, reader.head);
            PipeWriterStandIn standIn(file);
            const std::optional<QString> failure = reader.failure(file);
            ASSERT_TRUE(failure);
            const QString expected = shape == Shape::sparse ? QStringLiteral("too large") : QStringLiteral("not a regular file");
            EXPECT_TRUE(failure->contains(expected)) << failure->toStdString();
        }
    }

    // The feedback form's picture takes its own message for every refusal.
    const QString pipe = path(QStringLiteral("attachment.png"));
    make(Shape::pipe, pipe, 0);
    PipeWriterStandIn standIn(pipe);
    const Result<QImage> attachment = FeedbackAttachmentService::readImage(pipe);
    ASSERT_FALSE(attachment.ok());
    EXPECT_EQ(attachment.error(), FeedbackAttachmentError::unreadableImage());
}

// The package form reads "project.json" inside the folder: the same rules apply to it.
TEST_F(OutsideFileReadersTest, APackagesProjectJsonMustBeARegularFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Linked.sablecrest")));
    make(Shape::deviceLink, path(QStringLiteral("Linked.sablecrest/project.json")), 0);
    const Result<QByteArray> read = ProjectFileService::readProjectData(QUrl::fromLocalFile(path(QStringLiteral("Linked.sablecrest"))));
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().contains(QStringLiteral("project.json"))) << read.error().toStdString();
    EXPECT_TRUE(read.error().contains(QStringLiteral("not a regular file"))) << read.error().toStdString();
}

TEST_F(OutsideFileReadersTest, RegularFilesWithinTheCapReadWholeWithSpareRoomBehind)
{
    const QString file = path(QStringLiteral("small.json"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("{\"a\": 1}");
    }
    const Result<QByteArray> read = RegularFileReader::read(file, 8, {true, 16});
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(*read, QByteArray("{\"a\": 1}"));
    EXPECT_GE(read->capacity() - read->size(), 16);
    const Result<QByteArray> tooLarge = RegularFileReader::read(file, 7);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_TRUE(tooLarge.error().contains(QStringLiteral("too large")));

    const QString link = path(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_TRUE(RegularFileReader::read(link, 100).ok());
    EXPECT_FALSE(RegularFileReader::read(link, 100, {false, 0}).ok());
}

// A missing image file is an unreadable image like any other (the status line reads "Open
// failed: image could not be read"), not the system's message.
TEST_F(OutsideFileReadersTest, AMissingImageOrVectorFileReadsAsUnreadable)
{
    for (const QString& file : {path(QStringLiteral("gone.png")), path(QStringLiteral("gone.svg"))}) {
        const Result<PastedImage> image = ImageFileReader::read(file);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(image.error(), ImageFileReader::unreadableDescription());
    }
    const Result<QByteArray> markup = ImageFileReader::readVectorMarkup(path(QStringLiteral("gone.svg")));
    ASSERT_FALSE(markup.ok());
    EXPECT_EQ(markup.error(), ImageFileReader::unreadableDescription());
}

// QSettings reads its file whole, and blocks on a pipe. The program's store moves such a file
// aside before it reads the settings and starts with defaults. Each case puts the settings
// folder somewhere new, as a fresh start finds it.
TEST(UserDefaultsFile, APipeADeviceLinkOrAHugeSettingsFileIsMovedAsideAndTheStoreWorks)
{
    for (const Shape shape : {Shape::pipe, Shape::sparse, Shape::deviceLink}) {
        SCOPED_TRACE(name(shape));
        const SettingsElsewhere folder;
        const QString settingsPath = UserDefaults::filePaths().front();
        ASSERT_TRUE(settingsPath.startsWith(folder.path()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).path()));
        make(shape, settingsPath, 64 * GiB, QByteArray("[General]\nTest.probe=here\n"));
        {
            PipeWriterStandIn standIn(settingsPath);
            EXPECT_FALSE(UserDefaults::snapshot().contains(QStringLiteral("Test.probe")));
        }
        const QString setAside = settingsPath + QStringLiteral(".unreadable");
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(setAside).constData(), &info), 0) << "the file is kept under another name";
        EXPECT_FALSE(QFileInfo::exists(settingsPath));
        UserDefaults::setValue(QStringLiteral("Test.after"), 5);
        EXPECT_EQ(UserDefaults::integerValue(UserDefaults::snapshot(), QStringLiteral("Test.after")), 5);
        UserDefaults::flush();
        EXPECT_TRUE(QFileInfo(settingsPath).isFile()) << "the next write makes a new file";
        ::unlink(QFile::encodeName(setAside).constData());
    }
}

// The launch reads the recovery file before any window shows: a pipe there is refused unread
// and moved aside like any unreadable recovery file, so the next write can take its place.
TEST(RecoveryFileInPlace, APipeIsRefusedAndSetAside)
{
    const QString recoveryPath = AppPersistenceService::autosavePath();
    ASSERT_FALSE(recoveryPath.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(recoveryPath).path()));
    QFile::remove(recoveryPath);
    make(Shape::pipe, recoveryPath, 0);
    {
        PipeWriterStandIn standIn(recoveryPath);
        const AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession();
        EXPECT_EQ(read.outcome, AppPersistenceService::AutosaveReadOutcome::unreadable);
        EXPECT_TRUE(read.problem.contains(QStringLiteral("not a regular file"))) << read.problem.toStdString();
    }
    const Result<QString> keptAt = AppPersistenceService::setAsideUnreadableSession();
    ASSERT_TRUE(keptAt.ok());
    EXPECT_FALSE(QFileInfo::exists(recoveryPath));
    const QString kept = QFileInfo(recoveryPath).dir().filePath(*keptAt);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(kept).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    QFile::remove(kept);
}

}
