/*
 * Keeps a set of installed plugin ids in step with manifest folders on disk, with the catalogue
 * deciding which ids may count at all. The constructor fills the set by scanning the folders;
 * after that, install and uninstall change the disk first and the set only once that has worked.
 * Each of these paths ends in one setter, which replaces the set and signals. Queries never touch
 * the disk: they filter the catalogue held in memory.
 */
#include "services/plugins/PluginLibraryService.h"

#include "models/PluginCatalog.h"
#include "models/SablecrestPluginJson.h"
#include "services/plugins/PluginFolderFiles.h"

#include <QHash>
#include <QStandardPaths>

namespace {
const QString manifestName = QStringLiteral("manifest.json");
// A manifest is a few hundred bytes; anything much larger is not one.
constexpr qint64 maxManifestSize = 64 * 1024;
}

PluginLibraryService::PluginLibraryService(std::optional<QString> installDirectory,
                                           std::vector<SablecrestPlugin> catalog, QObject* parent)
    : QObject(parent)
    , catalog_(std::move(catalog))
    , installDirectory_(installDirectory ? *installDirectory : defaultInstallDirectory())
{
    // Runs after both the catalogue and the directory are initialised, since the scan reads both.
    // Nothing can be connected yet, so the signal it emits reaches no one.
    reloadInstalledPlugins();
}

const std::vector<SablecrestPlugin>& PluginLibraryService::defaultCatalog()
{
    return PluginCatalog::builtIn();
}

QString PluginLibraryService::defaultInstallDirectory()
{
    // Never a shared temporary folder: without a private data folder nothing is installed.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/Sablecrest/Plugins");
}

std::vector<SablecrestPlugin> PluginLibraryService::installedPlugins() const
{
    std::vector<SablecrestPlugin> plugins;
    // Walks the catalogue rather than the id set, because a QSet has no dependable order.
    for (const SablecrestPlugin& p : catalog_) {
        if (installedPluginIDs_.contains(p.id))
            plugins.push_back(p);
    }
    return plugins;
}

std::optional<SablecrestPlugin> PluginLibraryService::plugin(const QString& id) const
{
    for (const SablecrestPlugin& p : catalog_) {
        if (p.id == id)
            return p;
    }
    return std::nullopt;
}

void PluginLibraryService::reloadInstalledPlugins()
{
    // No directory and a failed listing end alike: the loop is skipped and the set becomes empty.
    const std::optional<QStringList> folders =
        installDirectory_.isEmpty() ? std::nullopt : PluginFolderFiles::listFolders(installDirectory_);
    QSet<QString> ids;
    if (folders) {
        QSet<QString> catalogIDs;
        for (const SablecrestPlugin& p : catalog_)
            catalogIDs.insert(p.id);
        for (const QString& name : *folders) {
            // Tested before the manifest is read, so unrelated folders cost no file access.
            if (!catalogIDs.contains(name))
                continue;
            const std::optional<QByteArray> bytes =
                PluginFolderFiles::readSmallRegularFile(folderOf(name) + QLatin1Char('/') + manifestName, maxManifestSize);
            if (!bytes)
                continue;
            const Result<SablecrestPlugin> manifest = SablecrestPluginJson::decode(*bytes);
            // Only the id is compared: an older manifest of a catalogue plugin still counts,
            // and every list shows the catalogue's record.
            if (manifest.ok() && manifest->id == name)
                ids.insert(name);
        }
    }
    // Replaces the whole set at once, so ids whose folders have vanished drop out and listeners
    // hear one change.
    setInstalledPluginIDs(std::move(ids));
}

std::optional<PluginLibraryError> PluginLibraryService::install(const SablecrestPlugin& record)
{
    const std::optional<SablecrestPlugin> entry = plugin(record.id);
    // The id alone is not enough: a record with a catalogue id but one altered field is refused
    // before the disk is touched.
    if (!entry || *entry != record || !PluginFolderFiles::isPlainName(record.id))
        return PluginLibraryError::pluginNotInCatalog();
    if (installDirectory_.isEmpty())
        return PluginLibraryError::installFailed(QStringLiteral("There is no folder for application data."));

    const QString folder = folderOf(record.id);
    std::optional<QString> problem = PluginFolderFiles::makePrivateFolder(folder);
    // Each step runs only if the one before left no problem, so a single cleanup below covers
    // folder, encoding and write failures.
    if (!problem) {
        const Result<QByteArray> bytes = SablecrestPluginJson::encode(record);
        if (!bytes.ok())
            problem = bytes.error();
        else
            problem = PluginFolderFiles::writeAtomically(folder + QLatin1Char('/') + manifestName, *bytes);
    }
    if (problem) {
        // A half-made plugin folder must not count as installed at the next start.
        PluginFolderFiles::removeItem(folder);
        return PluginLibraryError::installFailed(*problem);
    }
    QSet<QString> ids = installedPluginIDs_;
    ids.insert(record.id);
    setInstalledPluginIDs(std::move(ids));
    return std::nullopt;
}

// Unlike install, this matches on the id alone, so a record whose other fields differ from the
// catalogue's can still be removed.
std::optional<PluginLibraryError> PluginLibraryService::uninstall(const SablecrestPlugin& record)
{
    // Only a catalogue id names a folder here, so no record can reach outside the plugins folder.
    if (!plugin(record.id) || !PluginFolderFiles::isPlainName(record.id))
        return PluginLibraryError::pluginNotInCatalog();
    if (!installDirectory_.isEmpty()) {
        if (const std::optional<QString> problem = PluginFolderFiles::removeItem(folderOf(record.id)))
            return PluginLibraryError::uninstallFailed(*problem);
    }
    // Reached only when the removal reported no problem; after a failure the plugin stays listed
    // as installed.
    QSet<QString> ids = installedPluginIDs_;
    ids.remove(record.id);
    setInstalledPluginIDs(std::move(ids));
    return std::nullopt;
}

QString PluginLibraryService::folderOf(const QString& id) const
{
    // With an empty directory the id "blur" would give "/blur", at the file system's root, so
    // callers rule that out first.
    return installDirectory_ + QLatin1Char('/') + id;
}

void PluginLibraryService::setInstalledPluginIDs(QSet<QString> ids)
{
    installedPluginIDs_ = std::move(ids);
    // Emitted after the assignment, so a directly connected slot already reads the new set.
    emit installedPluginIDsChanged();
}
