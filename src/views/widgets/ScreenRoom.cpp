/*
 * Works out the content size left to a window by taking its expected frame off the screen's free
 * area.
 */
#include "views/widgets/ScreenRoom.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ScreenRoom {

QMargins expectedFrameMargins(bool frameless)
{
    if (frameless)
        return {};
    for (const QWindow* shown : QGuiApplication::topLevelWindows()) {
        if (shown->isVisible() && !shown->frameMargins().isNull())
            return shown->frameMargins();
    }
    return QMargins(4, 40, 4, 4);
}

QSize forWindowContent(const QScreen* screen, bool frameless)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    // With the fallback margins, a free area of 1920 × 1080 leaves 1912 × 1036.
    return screen->availableGeometry().size().shrunkBy(expectedFrameMargins(frameless));
}

}
