#pragma once

#include "models/SablecrestPlugin.h"

#include <QColor>

// The colour of a plugin's accent, opaque sRGB; the cards and the featured panel draw it at
// full strength or faded.
QColor accentColor(SablecrestPluginAccent accent);
