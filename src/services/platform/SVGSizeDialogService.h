#pragma once

#include "models/DialogValues.h"
#include "services/platform/SVGSizeDialogState.h"

#include <functional>
#include <optional>

// Asks at which size a vector image is rasterised. The interface installs a handler that
// runs the "Import SVG" dialog modally; tests install one that answers at once. Without a
// handler the question ends as if the user cancelled.
namespace SVGSizeDialogService {

// Gets the dialog's opening state; answers the accepted size, or nothing when the dialog
// is cancelled or closed.
using Handler = std::function<std::optional<SVGImportSizeResult>(const SVGSizeDialogState& initial)>;

void setHandler(Handler handler);
bool hasHandler();

// The natural size is rounded (halves away from zero) and raised to at least 1 before the
// dialog sees it.
std::optional<SVGImportSizeResult> request(double naturalWidth, double naturalHeight);

}
