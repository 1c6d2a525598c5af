#pragma once

// Small helpers shared by the store's editing commands; not part of its interface.

#include "models/PaintProject.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <cstdint>

namespace ProjectStoreEditing {

// The integer part of a size in plain decimal digits, as the status line shows sizes.
inline QString wholeNumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(static_cast<std::int64_t>(std::trunc(value)));
}

inline QDateTime now() { return QDateTime::currentDateTimeUtc(); }

// What a command that would change a locked layer's pixels says instead.
inline QString lockedLayerStatus() { return QStringLiteral("Selected layer is locked"); }

}
