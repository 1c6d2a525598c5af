#pragma once

#include "models/SablecrestPlugin.h"
#include "services/plugins/PluginLibraryError.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// Which catalogue plugins the user has installed, kept across restarts as one folder per
// plugin, named by its id and holding a "manifest.json" with the plugin record. Installing
// writes a catalogue entry to disk, uninstalling deletes its folder; nothing is downloaded
// or run. The installed set is read from disk once, at creation; folders changed by hand
// while the program runs are noticed at the next start.
class PluginLibraryService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> installedPluginIDs READ installedPluginIDs NOTIFY installedPluginIDsChanged)

public:
    // installDirectory: the folder holding one subfolder per installed plugin; nothing means
    // defaultInstallDirectory(). The folder is not created until the first install.
    explicit PluginLibraryService(std::optional<QString> installDirectory = std::nullopt,
                                  std::vector<SablecrestPlugin> catalog = defaultCatalog(),
                                  QObject* parent = nullptr);

    // The six built-in plugins.
    static const std::vector<SablecrestPlugin>& defaultCatalog();
    // "Plugins" in the application-data folder ("~/.local/share/Sablecrest/Plugins"); empty
    // when the system names no such folder, in which case nothing can be installed.
    static QString defaultInstallDirectory();

    const QSet<QString>& installedPluginIDs() const { return installedPluginIDs_; }
    const std::vector<SablecrestPlugin>& catalog() const { return catalog_; }
    const QString& installDirectory() const { return installDirectory_; }

    // The catalogue entries whose id is installed, in catalogue order.
    std::vector<SablecrestPlugin> installedPlugins() const;
    // The catalogue entry with exactly this id.
    std::optional<SablecrestPlugin> plugin(const QString& id) const;

    // Rebuilds the installed set from the folders: a folder counts when its manifest reads as
    // a plugin record whose id is the folder's name and a catalogue id. Links, hidden entries,
    // plain files and unreadable manifests do not count.
    void reloadInstalledPlugins();

    // Writes the record's manifest into its folder. Only a record equal to a catalogue entry
    // in every field is accepted; anything else writes nothing. Nothing on success.
    std::optional<PluginLibraryError> install(const SablecrestPlugin& plugin);
    // Deletes the folder of the catalogue plugin with the record's id (a link there is
    // removed, never followed). Also succeeds when the folder is already gone.
    std::optional<PluginLibraryError> uninstall(const SablecrestPlugin& plugin);

signals:
    // After every assignment of the installed set, also one that leaves it as it was.
    void installedPluginIDsChanged();

private:
    QString folderOf(const QString& id) const;
    void setInstalledPluginIDs(QSet<QString> ids);

    QSet<QString> installedPluginIDs_;
    std::vector<SablecrestPlugin> catalog_;
    QString installDirectory_;
};
