#pragma once

#include <QByteArray>
#include <QRect>

#include <optional>

// A window's frame as QWidget::saveGeometry() records it under a frame-autosave name, read
// back by the program itself. Qt's own restore refuses a record made while the screen had
// another width in device-independent pixels, which is every record after a change of the
// display scale; the program instead keeps the frame in those units and fits it onto the
// screen it is restored on.
struct WindowFrameRecord {
    QRect frame;          // the window with the window manager's decorations
    QRect normalGeometry; // the window's own area when neither maximised nor full screen
    int screenNumber = 0; // among the application's screens
    bool maximized = false;
    bool fullScreen = false;

    // Nothing when the bytes are not such a record, or one of a later format.
    static std::optional<WindowFrameRecord> read(const QByteArray& bytes);

    // The normal geometry moved, and made smaller where it must be, so that the window with
    // its decorations lies inside `available` (a screen's free area).
    QRect normalGeometryWithin(const QRect& available) const;
};
