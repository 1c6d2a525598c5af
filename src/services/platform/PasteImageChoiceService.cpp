/*
 * Decides how a pasted image is placed. When a project is open and the image fits its canvas, the
 * answer comes back without a question; otherwise pasteAlert builds the alert and
 * choosePasteAction turns the index of the pressed button into a choice. The button order in the
 * one and the case numbers in the other must change together.
 */
#include "services/platform/PasteImageChoiceService.h"

#include <cmath>

namespace PasteImageChoiceService {
namespace {

// A whole number with the fraction dropped; a size that is not a finite number of a
// sensible magnitude reads as "?" rather than as a wrapped integer.
QString wholeNumber(double value)
{
    // The bound lies just under the qint64 maximum of about 9.22e18, since converting a double
    // outside that range is undefined. 640.9 gives "640".
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return QStringLiteral("?");
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

}

bool isLargerThanCanvas(const PastedImage& image, const PaintProject& project)
{
    // One side is enough: 801 x 10 is larger than an 800 x 600 canvas, while an exact 800 x 600 is
    // not.
    return project.canvasWidth < image.width || project.canvasHeight < image.height;
}

AlertRequest pasteAlert(const PastedImage& image, bool hasCurrentProject)
{
    AlertRequest alert;
    alert.style = AlertStyle::informational;
    alert.messageText = QStringLiteral("Paste Image");
    if (hasCurrentProject) {
        alert.informativeText =
            QStringLiteral("The image being pasted is larger than the current canvas. What do you want to do with it?");
        alert.buttons = {
            {QStringLiteral("Open as new project"), AlertButtonRole::accept},
            {QStringLiteral("Expand canvas"), AlertButtonRole::action},
            {QStringLiteral("Keep canvas size"), AlertButtonRole::action},
            {QStringLiteral("Cancel"), AlertButtonRole::cancel},
        };
    } else {
        alert.informativeText = QStringLiteral("Choose how to place the ") + wholeNumber(image.width)
            + QStringLiteral(" x ") + wholeNumber(image.height) + QStringLiteral(" image from the clipboard.");
        alert.buttons = {
            {QStringLiteral("Open as new project"), AlertButtonRole::accept},
            {QStringLiteral("Cancel"), AlertButtonRole::cancel},
        };
    }
    return alert;
}

AlertRequest failureAlert(const QString& message)
{
    return AlertRequest{AlertStyle::warning, message, {}, {{QStringLiteral("OK"), AlertButtonRole::accept}}};
}

PasteImageChoice choosePasteAction(UserQuestions& questions, const PastedImage& image,
                                   const PaintProject* currentProject)
{
    const bool larger = currentProject && isLargerThanCanvas(image, *currentProject);
    if (currentProject && !larger)
        return PasteImageChoice::keepCanvasSize;
    // Here either no project is open (two buttons) or the image is larger (four buttons). Index 1
    // is therefore "Expand canvas" in the longer alert but "Cancel" in the shorter one, which is
    // why the cases below test larger.
    switch (questions.runAlert(pasteAlert(image, currentProject != nullptr))) {
    case 0:
        return PasteImageChoice::openAsNewProject;
    case 1:
        return larger ? PasteImageChoice::expandCanvas : PasteImageChoice::cancel;
    case 2:
        return larger ? PasteImageChoice::keepCanvasSize : PasteImageChoice::cancel;
    default:
        return PasteImageChoice::cancel;
    }
}

}
