#pragma once

#include <QString>

// Why installing or removing a plugin failed, with the sentence the library window shows.
struct PluginLibraryError {
    enum class Kind {
        installFailed,
        uninstallFailed,
        pluginNotInCatalog,
    };

    Kind kind = Kind::pluginNotInCatalog;
    QString message; // the underlying file or encoding problem; empty for pluginNotInCatalog

    friend bool operator==(const PluginLibraryError&, const PluginLibraryError&) = default;

    static PluginLibraryError installFailed(QString message) { return {Kind::installFailed, std::move(message)}; }
    static PluginLibraryError uninstallFailed(QString message) { return {Kind::uninstallFailed, std::move(message)}; }
    static PluginLibraryError pluginNotInCatalog() { return {Kind::pluginNotInCatalog, {}}; }

    QString description() const
    {
        switch (kind) {
        case Kind::installFailed: return QStringLiteral("The plugin could not be installed: ") + message;
        case Kind::uninstallFailed: return QStringLiteral("The plugin could not be removed: ") + message;
        case Kind::pluginNotInCatalog: break;
        }
        return QStringLiteral("This plugin is not available in the Sablecrest library.");
    }
};
