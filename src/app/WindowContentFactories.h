#pragma once

#include <functional>

class QWidget;
class WindowCoordinator;

// Builds the content of each of the coordinator's windows. The coordinator owns the window
// frame (title, size, menu bar, close handling); a factory builds what goes inside and wires
// its callbacks to the coordinator it is given. An empty factory gets the placeholder.
struct WindowContentFactories {
    using Factory = std::function<QWidget*(WindowCoordinator&)>;
    Factory editor;
    Factory welcome;
    Factory pluginLibrary;
    Factory guide;

    // Plain stand-ins that say what the window is for until the real views are wired in.
    static QWidget* editorPlaceholder(WindowCoordinator& coordinator);
    static QWidget* welcomePlaceholder(WindowCoordinator& coordinator);
    static QWidget* pluginLibraryPlaceholder(WindowCoordinator& coordinator);
    static QWidget* guidePlaceholder(WindowCoordinator& coordinator);
};
