#pragma once

#include "models/DialogValues.h"
#include "models/PaintProject.h"

#include <QString>

// The state of the resize and canvas size dialog and the rules that tie its values together.
// Only the edited value's own rule runs: a width written because the height was edited does
// not recompute the height again, so the two never echo each other by a pixel of rounding.
class ResizeDialogModel {
public:
    ResizeDialogModel(const PaintProject& project, ResizeDialogMode mode, CanvasAnchor proposedAnchor);

    // The project's values, never changed.
    double canvasWidth() const { return canvasWidth_; }
    double canvasHeight() const { return canvasHeight_; }

    ResizeDialogMode selectedMode = ResizeDialogMode::image;
    ResizeBasis basis = ResizeBasis::absolute;
    ResolutionUnit resolutionUnit = ResolutionUnit::pixelsPerInch;
    PrintUnit printUnit = PrintUnit::inches;
    bool maintainsAspectRatio = false;
    CanvasAnchor anchor = CanvasAnchor::left;

    double percentage() const { return percentage_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double resolutionDPI() const { return resolutionDPI_; }

    // In per cent of the project's canvas; sets both sides while the basis is percentage.
    void setPercentage(double percentage);
    // With the aspect ratio kept and the basis absolute, the other side follows the
    // project's proportions.
    void setWidth(double width);
    void setHeight(double height);

    // The resolution in the chosen unit; writing stores it in pixels per inch, unrounded.
    double resolution() const;
    void setResolution(double value);

    // The pixel size in the chosen print unit; writing sets the pixel size from it.
    double printWidth() const;
    double printHeight() const;
    void setPrintWidth(double value);
    void setPrintHeight(double value);

    // "Old size: 800 x 600 px, 1.8 MB" and the same for the new size.
    QString oldSizeLine() const;
    QString newSizeLine() const;

    // What OK returns: whole sizes of at least 1, a resolution of at least 1, the anchor
    // (also in image mode).
    ResizeDialogResponse response() const;

private:
    double aspectRatio() const;
    double printFactor() const;

    double canvasWidth_ = 1;
    double canvasHeight_ = 1;
    double percentage_ = 100;
    double width_ = 1;
    double height_ = 1;
    double resolutionDPI_ = 72;
};
