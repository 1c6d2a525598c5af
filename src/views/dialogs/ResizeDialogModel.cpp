/*
 * Holds the numbers behind the resize dialog: the project's canvas size, the new pixel size and a
 * resolution kept in pixels per inch. Print sizes and resolution per centimetre are not stored but
 * derived on each read and converted back on write, so switching a unit changes no stored value.
 * response turns the current state into the final result.
 */
#include "views/dialogs/ResizeDialogModel.h"

#include "views/dialogs/DialogChrome.h"

#include <cmath>

namespace {

constexpr double centimetresPerInch = 2.54;

// A size shown as a whole number; one too large or not finite shows as it is instead.
QString sizeText(double value)
{
    const double rounded = std::round(value);
    // 9.0e18 lies just under the qint64 maximum of about 9.22e18. Casting a double beyond that
    // range is undefined behaviour, so the test has to come first.
    if (std::isfinite(rounded) && std::fabs(rounded) < 9.0e18)
        return QString::number(static_cast<qint64>(rounded));
    return QString::number(value);
}

QString sizeLine(const QString& label, double width, double height)
{
    // Four bytes per pixel, in units of 1024 * 1024: 800 x 600 gives 1920000 bytes, about 1.83,
    // shown as 1.8.
    const double megabytes = width * height * 4 / 1048576;
    return QStringLiteral("%1 size: %2 x %3 px, %4 MB")
        .arg(label, sizeText(width), sizeText(height), QString::number(megabytes, 'f', 1));
}

}

ResizeDialogModel::ResizeDialogModel(const PaintProject& project, ResizeDialogMode mode, CanvasAnchor proposedAnchor)
    : selectedMode(mode)
    , anchor(proposedAnchor)
    , canvasWidth_(project.canvasWidth)
    , canvasHeight_(project.canvasHeight)
    , width_(std::round(project.canvasWidth))
    , height_(std::round(project.canvasHeight))
    , resolutionDPI_(project.resolutionDPI)
{
}

// The percentage is remembered under either basis. It applies to the project's canvas, not to the
// current size, so edits do not compound: for a canvas 800 wide, 50 gives 400 and a following 100
// gives 800 again.
void ResizeDialogModel::setPercentage(double percentage)
{
    percentage_ = percentage;
    if (basis != ResizeBasis::percentage)
        return;
    width_ = DialogChrome::wholeAtLeastOne(canvasWidth_ * percentage / 100);
    height_ = DialogChrome::wholeAtLeastOne(canvasHeight_ * percentage / 100);
}

double ResizeDialogModel::aspectRatio() const
{
    return DialogChrome::atLeastOne(canvasWidth_) / DialogChrome::atLeastOne(canvasHeight_);
}

// On an 800 x 600 canvas a width of 402 gives 301.5, so a height of 302. The height is assigned
// directly because setHeight(302) would turn the width into 403.
void ResizeDialogModel::setWidth(double width)
{
    width_ = width;
    if (maintainsAspectRatio && basis == ResizeBasis::absolute)
        height_ = DialogChrome::wholeAtLeastOne(width / aspectRatio());
}

void ResizeDialogModel::setHeight(double height)
{
    height_ = height;
    if (maintainsAspectRatio && basis == ResizeBasis::absolute)
        width_ = DialogChrome::wholeAtLeastOne(height * aspectRatio());
}

double ResizeDialogModel::resolution() const
{
    return resolutionUnit == ResolutionUnit::pixelsPerCentimeter ? resolutionDPI_ / centimetresPerInch : resolutionDPI_;
}

// Inverse of resolution(): 72 pixels per inch reads as about 28.35 per centimetre, and writing
// multiplies by 2.54 again.
void ResizeDialogModel::setResolution(double value)
{
    resolutionDPI_ = resolutionUnit == ResolutionUnit::pixelsPerCentimeter ? value * centimetresPerInch : value;
}

double ResizeDialogModel::printFactor() const
{
    return printUnit == PrintUnit::centimeters ? centimetresPerInch : 1;
}

double ResizeDialogModel::printWidth() const
{
    return width_ / DialogChrome::atLeastOne(resolutionDPI_) * printFactor();
}

double ResizeDialogModel::printHeight() const
{
    return height_ / DialogChrome::atLeastOne(resolutionDPI_) * printFactor();
}

// Works back from print size to pixels: 10 inches at 72 pixels per inch is 720. Going through
// setWidth lets the aspect ratio rule move the height as well.
void ResizeDialogModel::setPrintWidth(double value)
{
    setWidth(DialogChrome::wholeAtLeastOne(value / printFactor() * DialogChrome::atLeastOne(resolutionDPI_)));
}

void ResizeDialogModel::setPrintHeight(double value)
{
    setHeight(DialogChrome::wholeAtLeastOne(value / printFactor() * DialogChrome::atLeastOne(resolutionDPI_)));
}

QString ResizeDialogModel::oldSizeLine() const
{
    return sizeLine(QStringLiteral("Old"), canvasWidth_, canvasHeight_);
}

QString ResizeDialogModel::newSizeLine() const
{
    return sizeLine(QStringLiteral("New"), width_, height_);
}

// Sizes are rounded again here because setWidth and setHeight store a typed fraction as it is.
ResizeDialogResponse ResizeDialogModel::response() const
{
    return ResizeDialogResponse{
        selectedMode,
        ResizeDialogResult{DialogChrome::wholeAtLeastOne(width_), DialogChrome::wholeAtLeastOne(height_),
                           DialogChrome::atLeastOne(resolutionDPI_), anchor},
    };
}
