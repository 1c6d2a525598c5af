#pragma once

#include "models/PaintProject.h"
#include "services/platform/UserQuestions.h"

enum class PasteImageChoice {
    openAsNewProject,
    expandCanvas,
    keepCanvasSize,
    cancel,
};

// How a pasted or dropped image is placed. Asks the user (an alert) only when it
// has to: with no project open, or when the image is larger than the canvas.
namespace PasteImageChoiceService {

// currentProject: the active project, or nullptr when none is open.
PasteImageChoice choosePasteAction(UserQuestions& questions, const PastedImage& image,
                                   const PaintProject* currentProject);

// True when the image is wider or taller than the project's canvas.
bool isLargerThanCanvas(const PastedImage& image, const PaintProject& project);

// The alert as it is asked.
AlertRequest pasteAlert(const PastedImage& image, bool hasCurrentProject);

// Tells why an image could not be placed, in the status line's words, where no status line shows.
AlertRequest failureAlert(const QString& message);

}
