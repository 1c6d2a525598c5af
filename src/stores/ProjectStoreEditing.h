#pragma once

// Small helpers shared by the store's editing commands; not part of its interface.

#include "models/PaintProject.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <cstdint>

namespace ProjectStoreEditing {

// Index of the project's selected layer, or -1 when no layer has that id.
inline int selectedLayerIndex(const PaintProject& project)
{
    for (size_t i = 0; i < project.layers.size(); ++i) {
        if (project.layers[i].id == project.selectedLayerID)
            return int(i);
    }
    return -1;
}

// The integer part of a size in plain decimal digits, as the status line shows sizes.
inline QString wholeNumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(static_cast<std::int64_t>(std::trunc(value)));
}

inline QDateTime now() { return QDateTime::currentDateTimeUtc(); }

}
