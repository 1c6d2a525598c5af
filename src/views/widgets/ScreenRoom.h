#pragma once

#include <QMargins>
#include <QSize>

class QScreen;

// How much of a screen a window may take: its free area (without panels and docks) less the
// frame the window manager puts around the window.
namespace ScreenRoom {

// The frame of a window already shown, or a typical title bar and border before there is one;
// nothing for a frameless window.
QMargins expectedFrameMargins(bool frameless);

// The largest content size of a window on `screen` (the primary screen when null) whose frame
// stays on the screen's free area; unbounded without a screen.
QSize forWindowContent(const QScreen* screen, bool frameless);

}
