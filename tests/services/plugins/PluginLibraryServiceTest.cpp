/*
 * Installs, uninstalls and reloads plugins in a real folder tree and checks both the service's
 * answers and what lies on disk. A plugin counts as installed when a real folder named by its id
 * holds a readable manifest for that same catalogue id. Tests that lay out files by hand do so
 * before making the service, or call reloadInstalledPlugins afterwards, so that the service sees
 * them. Install and uninstall answer with an optional error, where nullopt means success. Only the
 * last test looks at the user's default folder, and it installs nothing there.
 */
#include "models/PluginCatalog.h"
#include "models/SablecrestPluginJson.h"
#include "services/plugins/PluginLibraryService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::vector<SablecrestPlugin>& catalog()
{
    return PluginCatalog::builtIn();
}

// Returns a copy, so a test may alter the record without touching the catalogue. GoogleTest's
// fatal macros need a void function, so an unknown title is recorded as a non-fatal failure and
// the caller goes on with an empty record.
SablecrestPlugin byTitle(const char* title)
{
    for (const SablecrestPlugin& p : catalog())
        if (p.title == title)
            return p;
    ADD_FAILURE() << "no plugin " << title;
    return {};
}

// The permission bits of what lies at the path itself: lstat does not follow a link. A missing
// path gives -1, which equals no real mode.
int mode(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type: a folder's 040700 becomes 0700. Setuid, setgid and sticky bits
    // stay in, so a stray one fails the comparison too.
    return int(info.st_mode & 07777);
}

// Makes the parent folders as needed and replaces an existing file. False if the file cannot be
// opened or takes fewer bytes than given, so callers assert on it before relying on the layout.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray manifest(const SablecrestPlugin& plugin)
{
    return SablecrestPluginJson::encode(plugin).value();
}

// A private temporary folder; the plugins folder lies two levels below it, not yet made.
class PluginLibraryServiceTest : public testing::Test {
protected:
    QTemporaryDir temporary;
    QString root() const { return temporary.path() + "/Sablecrest/Plugins"; }
    // Joins the id as it stands, so an id with "../" in it would lead out of the plugins folder.
    QString folder(const SablecrestPlugin& p) const { return root() + "/" + p.id; }

    // Connects after construction, so a signal sent by the constructor would not be counted. The
    // lambda keeps the bare pointer: declare the counter before the service, so that it outlives
    // it.
    std::unique_ptr<PluginLibraryService> makeService(int* notifications = nullptr)
    {
        auto service = std::make_unique<PluginLibraryService>(root());
        if (notifications)
            QObject::connect(service.get(), &PluginLibraryService::installedPluginIDsChanged,
                             [notifications] { ++*notifications; });
        return service;
    }
};

}

TEST_F(PluginLibraryServiceTest, AFreshAccountHasNothingInstalledAndNoFolderIsMade)
{
    auto service = makeService();
    EXPECT_TRUE(service->installedPluginIDs().isEmpty());
    EXPECT_TRUE(service->installedPlugins().empty());
    EXPECT_FALSE(QFileInfo::exists(temporary.path() + "/Sablecrest"));
}

TEST_F(PluginLibraryServiceTest, InstallWritesAPrivateManifestThatTheNextStartReads)
{
    int notifications = 0;
    auto service = makeService(&notifications);
    const SablecrestPlugin monoform = byTitle("Monoform");

    EXPECT_EQ(service->install(monoform), std::nullopt);

    EXPECT_EQ(service->installedPluginIDs(), QSet<QString>{monoform.id});
    EXPECT_EQ(notifications, 1);
    // Each level the service had to make is checked, not just the last. The exact mode matters: an
    // ordinary mkdir under umask 022 would give 0755 and open the folders to others.
    for (const QString& made : {temporary.path() + "/Sablecrest", root(), folder(monoform)})
        EXPECT_EQ(mode(made), 0700) << made.toStdString();
    const QString manifestPath = folder(monoform) + "/manifest.json";
    EXPECT_EQ(mode(manifestPath), 0600);
    QFile file(manifestPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<SablecrestPlugin> written = SablecrestPluginJson::decode(file.readAll());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, monoform);

    // A second service over the same folder has to find the plugin from its manifest.
    EXPECT_EQ(makeService()->installedPluginIDs(), QSet<QString>{monoform.id});
}

TEST_F(PluginLibraryServiceTest, InstallingTwiceLeavesOneManifestAndTellsObserversEachTime)
{
    int notifications = 0;
    auto service = makeService(&notifications);
    const SablecrestPlugin inkPress = byTitle("Ink Press");
    ASSERT_EQ(service->install(inkPress), std::nullopt);
    // Installing again is no error, and it signals although the set of ids is the same; a listener
    // cannot take the signal to mean that the set differs.
    ASSERT_EQ(service->install(inkPress), std::nullopt);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(service->installedPluginIDs().size(), 1);
    // Hidden entries are listed too, since a leftover temporary file may have a name that starts
    // with a dot.
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{inkPress.id});
    EXPECT_EQ(QDir(folder(inkPress)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"manifest.json"}); // no temporary file left behind
}

TEST_F(PluginLibraryServiceTest, InstalledPluginsFollowTheCatalogueOrder)
{
    auto service = makeService();
    // Installed in the reverse of catalogue order, so a list kept in order of installation would
    // fail.
    ASSERT_EQ(service->install(byTitle("Soft Light")), std::nullopt);
    ASSERT_EQ(service->install(byTitle("Ink Press")), std::nullopt);
    const std::vector<SablecrestPlugin> installed = service->installedPlugins();
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0].title, "Ink Press");
    EXPECT_EQ(installed[1].title, "Soft Light");
}

TEST_F(PluginLibraryServiceTest, OnlyExactCatalogueEntriesAreInstalledAndOthersWriteNothing)
{
    int notifications = 0;
    auto service = makeService(&notifications);
    SablecrestPlugin notFeatured = byTitle("Ink Press");
    // The id is genuine and just this flag differs, so a check by id alone would let it in. This
    // relies on Ink Press being featured in the catalogue; otherwise the record would be unchanged
    // and the install would succeed.
    notFeatured.isFeatured = false;
    SablecrestPlugin escaping = byTitle("Monoform");
    escaping.id = "../escaped";
    SablecrestPlugin nested = byTitle("Monoform");
    // Starts with what looks like a proper id, yet resolves to "Sablecrest/escaped", beside the
    // plugins folder; a check of the prefix alone would miss it.
    nested.id = "studio.sablecrest.monoform/../../escaped";
    SablecrestPlugin empty = byTitle("Monoform");
    empty.id = "";

    for (const SablecrestPlugin& record : {notFeatured, escaping, nested, empty}) {
        const std::optional<PluginLibraryError> error = service->install(record);
        ASSERT_TRUE(error.has_value()) << record.id.toStdString();
        EXPECT_EQ(error->kind, PluginLibraryError::Kind::pluginNotInCatalog);
        EXPECT_EQ(error->description(), "This plugin is not available in the Sablecrest library.");
    }
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(service->installedPluginIDs().isEmpty());
    // Even the "Sablecrest" folder is absent, so a record is refused before any folder is made.
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
}

TEST_F(PluginLibraryServiceTest, ReloadCountsOnlyWellFormedCatalogueManifestsInTheirOwnFolder)
{
    const SablecrestPlugin inkPress = byTitle("Ink Press");
    const SablecrestPlugin colorLift = byTitle("Color Lift");
    const SablecrestPlugin monoform = byTitle("Monoform");
    const SablecrestPlugin poster = byTitle("Pixel Poster");
    const SablecrestPlugin crisp = byTitle("Crisp Edge");
    const SablecrestPlugin soft = byTitle("Soft Light");

    // Counted: a manifest whose texts are older than the catalogue's.
    SablecrestPlugin olderInkPress = inkPress;
    olderInkPress.title = "Ink Press (beta)";
    olderInkPress.version = "0.9.0";
    ASSERT_TRUE(writeFile(folder(inkPress) + "/manifest.json", manifest(olderInkPress)));
    // Not counted: a folder holding another plugin's manifest.
    ASSERT_TRUE(writeFile(folder(monoform) + "/manifest.json", manifest(inkPress)));
    // Not counted: an effect that does not exist.
    QByteArray unknownEffect = manifest(poster);
    // Depends on the encoder writing the effect as exactly "posterize" in quotes. If that changed,
    // nothing would be replaced, the manifest would stay valid and the id check below would fail.
    unknownEffect.replace("\"posterize\"", "\"glow\"");
    ASSERT_TRUE(writeFile(folder(poster) + "/manifest.json", unknownEffect));
    // Not counted: a folder without a manifest, and a plain file named like a plugin.
    ASSERT_TRUE(QDir().mkpath(folder(crisp)));
    ASSERT_TRUE(writeFile(folder(soft), manifest(soft)));
    // Not counted: a plugin that is not in the catalogue, though well formed.
    SablecrestPlugin stranger = inkPress;
    stranger.id = "com.example.stranger";
    ASSERT_TRUE(writeFile(root() + "/" + stranger.id + "/manifest.json", manifest(stranger)));
    // Not counted: a link standing in for a plugin folder.
    const QString elsewhere = temporary.path() + "/elsewhere";
    // The manifest is valid and belongs to Color Lift, so the link is the one reason left to
    // reject it.
    ASSERT_TRUE(writeFile(elsewhere + "/manifest.json", manifest(colorLift)));
    ASSERT_TRUE(QFile::link(elsewhere, folder(colorLift)));

    auto service = makeService();
    EXPECT_EQ(service->installedPluginIDs(), QSet<QString>{inkPress.id});
    ASSERT_EQ(service->installedPlugins().size(), 1u);
    EXPECT_EQ(service->installedPlugins().front().title, "Ink Press"); // the catalogue's record

    // A manifest that is itself a link is not read either.
    ASSERT_TRUE(QFile::remove(folder(inkPress) + "/manifest.json"));
    ASSERT_TRUE(QFile::link(elsewhere + "/manifest.json", folder(inkPress) + "/manifest.json"));
    // The files changed behind the service's back; reloading must also drop ids that no longer
    // qualify, not just add new ones.
    service->reloadInstalledPlugins();
    EXPECT_TRUE(service->installedPluginIDs().isEmpty());
}

TEST_F(PluginLibraryServiceTest, UninstallRemovesTheFolderAndSucceedsWhenItIsAlreadyGone)
{
    auto service = makeService();
    const SablecrestPlugin poster = byTitle("Pixel Poster");
    const SablecrestPlugin crisp = byTitle("Crisp Edge");
    ASSERT_EQ(service->install(poster), std::nullopt);
    ASSERT_EQ(service->install(crisp), std::nullopt);
    ASSERT_TRUE(QDir(folder(crisp)).removeRecursively()); // deleted by hand

    EXPECT_EQ(service->uninstall(poster), std::nullopt);
    // The folder vanished without a reload in between. Uninstall still reports success, and the id
    // must be gone from the set afterwards.
    EXPECT_EQ(service->uninstall(crisp), std::nullopt);

    EXPECT_TRUE(service->installedPluginIDs().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder(poster)));
    // The plugins folder itself stays, even after its last plugin has gone.
    EXPECT_TRUE(QFileInfo(root()).isDir());
}

TEST_F(PluginLibraryServiceTest, LinksAndOutsideNamesAreNeverFollowed)
{
    auto service = makeService();
    const SablecrestPlugin soft = byTitle("Soft Light");
    const SablecrestPlugin mono = byTitle("Monoform");

    // A linked plugin folder is unlinked on uninstall; what it pointed to stays whole.
    const QString target = temporary.path() + "/precious";
    ASSERT_TRUE(writeFile(target + "/keep.txt", "keep"));
    ASSERT_TRUE(QDir().mkpath(root()));
    ASSERT_TRUE(QFile::link(target, folder(soft)));
    EXPECT_EQ(service->uninstall(soft), std::nullopt);
    // Both checks are needed: QFileInfo::exists follows links and is false for a dangling one, so
    // only isSymLink shows that the link itself was removed.
    EXPECT_FALSE(QFileInfo(folder(soft)).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder(soft)));
    // A recursive removal that went through the link would have deleted this file.
    EXPECT_TRUE(QFileInfo::exists(target + "/keep.txt"));

    // Installing over a link writes into a real folder of its own, not through the link.
    ASSERT_TRUE(QFile::link(target, folder(mono)));
    EXPECT_EQ(service->install(mono), std::nullopt);
    EXPECT_FALSE(QFileInfo(folder(mono)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(folder(mono) + "/manifest.json"));
    EXPECT_FALSE(QFileInfo::exists(target + "/manifest.json"));

    // A record whose id is no catalogue id cannot reach outside the plugins folder.
    ASSERT_TRUE(writeFile(root() + "/../victim/keep.txt", "keep"));
    SablecrestPlugin escaping = mono;
    // Joined to the plugins folder, this id names exactly the victim folder made above, so a wrong
    // uninstall would have something real to delete.
    escaping.id = "../victim";
    const std::optional<PluginLibraryError> error = service->uninstall(escaping);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, PluginLibraryError::Kind::pluginNotInCatalog);
    EXPECT_TRUE(QFileInfo::exists(root() + "/../victim/keep.txt"));
}

TEST_F(PluginLibraryServiceTest, AFailedInstallReportsTheCauseAndLeavesNoPluginBehind)
{
    // A plain file where the "Sablecrest" folder should be: no folder can be made below it.
    ASSERT_TRUE(writeFile(temporary.path() + "/Sablecrest", "not a folder"));
    int notifications = 0;
    auto service = makeService(&notifications);
    const std::optional<PluginLibraryError> error = service->install(byTitle("Color Lift"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, PluginLibraryError::Kind::installFailed);
    EXPECT_TRUE(error->description().startsWith("The plugin could not be installed: "));
    // Some cause has to follow the fixed opening; its wording is left open.
    EXPECT_GT(error->description().size(), QString("The plugin could not be installed: ").size());
    EXPECT_TRUE(service->installedPluginIDs().isEmpty());
    EXPECT_EQ(notifications, 0);
    // The file in the way is neither removed nor replaced by a folder.
    EXPECT_TRUE(QFileInfo(temporary.path() + "/Sablecrest").isFile());
}

TEST(PluginLibraryService, DefaultFolderIsPluginsInTheApplicationDataFolder)
{
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Sablecrest/Plugins";
    EXPECT_EQ(PluginLibraryService::defaultInstallDirectory(), expected);
    // The user running the tests may have this folder already, so its state is noted before the
    // service is made and compared afterwards, instead of expecting it to be absent.
    const bool existed = QFileInfo::exists(expected);
    PluginLibraryService service;
    EXPECT_EQ(service.installDirectory(), expected);
    EXPECT_EQ(QFileInfo::exists(expected), existed); // creating the service makes no folder
    EXPECT_EQ(service.catalog(), PluginLibraryService::defaultCatalog());
}
