/*
 * Joins the build's version and an optional project title into the window title.
 */
#include "app/EditorWindowTitle.h"

#include "BuildConfig.h"

QString displayVersion()
{
    const QString version = QString::fromUtf8(BuildConfig::version);
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

QString editorWindowTitle(const std::optional<QString>& projectTitle)
{
    const QString base = QStringLiteral("Sablecrest v") + displayVersion();
    // An empty title counts as none, so no separator is left dangling.
    if (!projectTitle || projectTitle->isEmpty())
        return base;
    return *projectTitle + QStringLiteral(" - ") + base;
}
