#include "app/WindowFrameAutosave.h"

#include <QApplication>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

// "window-frame <name> [<x> <y> <width> <height> | maximized]": a window as the editor's is
// made, its frame restored from the user defaults under the name; prints where it came up
// ("x y width height maximised"), the same with the window manager's decorations
// ("x y width height") and its screen's free area ("x y width height"), all in
// device-independent pixels. With a frame to take, the window then takes it and saves it.
// The parent runs it under different display scales (QT_SCALE_FACTOR).
int runWindowFrame(const QStringList& arguments)
{
    if (arguments.size() != 1 && arguments.size() != 2 && arguments.size() != 5)
        return 2;
    QWidget window;
    window.resize(640, 480);
    auto* autosave = new WindowFrameAutosave(&window, arguments[0]);
    window.show();
    QApplication::processEvents();
    QTextStream out(stdout);
    auto print = [&out](const QRect& rect) {
        out << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height();
    };
    print(window.geometry());
    out << ' ' << int(window.isMaximized()) << '\n';
    print(window.frameGeometry());
    out << '\n';
    print(window.screen()->availableGeometry());
    out << Qt::endl;
    if (arguments.size() == 2)
        window.showMaximized();
    else if (arguments.size() == 5)
        window.setGeometry(arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt());
    QApplication::processEvents();
    if (arguments.size() > 1)
        autosave->save();
    return 0;
}
