#pragma once

class WindowCoordinator;

// Wires the program's real views into the coordinator's windows: the editor content, the
// welcome panel, the plugin library, the quick-start guide, the new project dialog and the
// settings window. Called once at start.
void installStandardWindowContent(WindowCoordinator& coordinator);
