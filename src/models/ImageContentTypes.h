#pragma once

#include <QString>

// Content types of images that the clipboard, drops and the vector import treat apart from the
// bitmap types Qt reads by itself: the one list Paste and a drop both decide by.
namespace ImageContentTypes {

inline QString svgType() { return QStringLiteral("image/svg+xml"); }
inline QString webp() { return QStringLiteral("image/webp"); }

// The SVG type, in any letter case (content types are case-insensitive): markup for the
// vector import.
inline bool isSVG(const QString& type) { return type.compare(svgType(), Qt::CaseInsensitive) == 0; }

// An image type read as a bitmap. A type that names SVG is vector content whatever else it is
// (compressed SVG, an editor's own SVG type): drawn as a bitmap it would skip the vector
// import's size question and its clean-up of the markup, so it is never one.
inline bool isBitmap(const QString& type)
{
    return type.startsWith(QLatin1String("image/"), Qt::CaseInsensitive)
        && !type.contains(QLatin1String("svg"), Qt::CaseInsensitive);
}

}
