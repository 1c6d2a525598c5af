#pragma once

#include "models/DialogValues.h"

#include <functional>

// What the command bar asks of the window coordinator and the application. Each button whose
// command is not installed stays disabled, so the bar never offers a button that does nothing.
struct QuickToolbarCommands {
    std::function<void()> createNewProject;
    std::function<void()> openProjectFromPanel;
    std::function<void()> openSettings;
    std::function<void()> pasteImageFromClipboard;
    std::function<void(ResizeDialogMode)> showResizeDialog;
    std::function<void()> showAlignObjectDialog;
    std::function<void()> showColorRemovalDialog;
    std::function<void()> showGenerativeFillDialog;
};
