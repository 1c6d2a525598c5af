#pragma once

#include <QString>

// The store's own generative fill failures (their user-facing descriptions).
namespace GenerativeFillError {

inline QString missingAPIKey()
{
    return QStringLiteral("Add an OpenAI API key in Settings > Intelligence before using generative fill.");
}
inline QString noSelection() { return QStringLiteral("Select an area before using generative fill."); }
inline QString invalidGeneratedImage() { return QStringLiteral("OpenAI returned image data that could not be decoded."); }
inline QString projectChanged()
{
    return QStringLiteral("The active project changed before generative fill could be applied.");
}
inline QString applyFailed() { return QStringLiteral("The generated pixels could not be applied to the selected area."); }
// The same, saying why (the layer's pixels could not be read, memory ran out).
inline QString applyFailed(const QString& why)
{
    return QStringLiteral("The generated pixels could not be applied to the selected area: ") + why + QLatin1Char('.');
}
// A locked layer keeps its pixels, as with every other painting command.
inline QString layerLocked() { return QStringLiteral("Unlock the selected layer before using generative fill."); }

// What the status line shows when a fill that had started fails.
inline QString failedStatus(const QString& description)
{
    return QStringLiteral("Generative fill failed: ") + description;
}

}
