#pragma once

#include "models/DialogValues.h"
#include "services/platform/UserQuestions.h"

#include <optional>

// Asks at which size a vector image is rasterised: the "Import SVG" dialog, put to the
// UserQuestions object the caller was given.
namespace SVGSizeDialogService {

// The natural size is rounded (halves away from zero) and raised to at least 1 before the
// dialog sees it. The accepted size, or nothing when the dialog is cancelled or closed.
std::optional<SVGImportSizeResult> request(UserQuestions& questions, double naturalWidth, double naturalHeight);

}
