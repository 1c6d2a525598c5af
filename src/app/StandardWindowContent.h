#pragma once

class WindowCoordinator;

// Wires the program's real views into the coordinator's windows: the editor content, the
// welcome panel, the quick-start guide and the new project dialog. Called once at start.
void installStandardWindowContent(WindowCoordinator& coordinator);
