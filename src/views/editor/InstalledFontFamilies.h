#pragma once

#include <QStringList>

// The font families installed on the system as of now. fontconfig and Qt's font database both
// keep the list they read when the program started; when a font folder has changed since,
// both are made to read it again, so fonts installed while the program runs are offered.
namespace InstalledFontFamilies {

QStringList current();

}
