/*
 * Builds the dialog's starting state from the natural size and passes its answer back unchanged.
 */
#include "services/platform/SVGSizeDialogService.h"

namespace SVGSizeDialogService {

std::optional<SVGImportSizeResult> request(UserQuestions& questions, double naturalWidth, double naturalHeight)
{
    return questions.runSVGSizeDialog(SVGSizeDialogState::forNaturalSize(naturalWidth, naturalHeight));
}

}
