#pragma once

// Small helpers shared by the store's source files; not part of its interface.

#include <QDir>
#include <QString>
#include <QUrl>

#include <cmath>

namespace ProjectStoreInternal {

// The last path component of a URL without its extension ("Poster.sablecrest" -> "Poster");
// a trailing slash of a package folder is ignored, and a name that starts with its only dot
// keeps it.
inline QString fileBaseName(const QUrl& url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// Clamps into lo ... hi; a value that is not a number gives the lower bound.
inline double clamped(double value, double lo, double hi)
{
    if (std::isnan(value) || value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

}
