#include "services/platform/SVGSizeDialogService.h"

namespace SVGSizeDialogService {
namespace {

Handler& installedHandler()
{
    static Handler handler;
    return handler;
}

}

void setHandler(Handler handler) { installedHandler() = std::move(handler); }

bool hasHandler() { return bool(installedHandler()); }

std::optional<SVGImportSizeResult> request(double naturalWidth, double naturalHeight)
{
    // A copy, so a handler that replaces itself while it runs stays alive until it returns.
    const Handler handler = installedHandler();
    if (!handler)
        return std::nullopt;
    return handler(SVGSizeDialogState::forNaturalSize(naturalWidth, naturalHeight));
}

}
