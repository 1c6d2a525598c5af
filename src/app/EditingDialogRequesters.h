#pragma once

#include "models/DialogValues.h"
#include "models/PaintProject.h"
#include "support/ColorValue.h"

#include <functional>
#include <optional>

class QWidget;

// How the window coordinator asks the editing dialogs. The interface installs the real
// dialogs; tests install scripted answers. Each returns nothing when the dialog was
// cancelled or closed; `activeWindow` is the window the command came from.
struct EditingDialogRequesters {
    std::function<std::optional<ResizeDialogResponse>(ResizeDialogMode mode, const PaintProject& project,
                                                      CanvasAnchor defaultCanvasAnchor, QWidget* activeWindow)>
        resize;
    // `preview` runs for every alignment tried while the dialog is open.
    std::function<std::optional<AlignObjectAction>(QWidget* activeWindow,
                                                   std::function<void(AlignObjectAction)> preview)>
        alignObject;
    std::function<std::optional<ColorRemovalSettings>(ColorValue primaryColor, ColorValue secondaryColor,
                                                      QWidget* activeWindow,
                                                      std::function<void(ColorRemovalSettings)> preview)>
        colorRemoval;
    std::function<std::optional<RotateZoomDialogResult>(QWidget* activeWindow)> rotateZoom;
    std::function<std::optional<LayerPropertiesDialogResult>(const PaintLayer& layer, QWidget* activeWindow)>
        layerProperties;
};
