#pragma once

// Helpers shared by the store's file commands; not part of its interface.

#include "models/PaintProject.h"
#include "stores/ProjectStoreInternal.h"

#include <QString>
#include <QUrl>

namespace ProjectStoreFilesInternal {

// The URL's path without the trailing slashes a package folder may carry.
inline QString trimmedPath(const QUrl& url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// "photo.PNG" for ".../photo.PNG", "Poster.sablecrest" for ".../Poster.sablecrest/".
inline QString lastPathComponent(const QUrl& url)
{
    const QString path = trimmedPath(url);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text after the last dot of the last path component; empty when there is none.
inline QString pathExtension(const QUrl& url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The name shown for a project: its file's name without extension, else its title.
inline QString displayName(const PaintProject& project)
{
    return project.fileURL ? ProjectStoreInternal::fileBaseName(*project.fileURL) : project.title;
}

}
