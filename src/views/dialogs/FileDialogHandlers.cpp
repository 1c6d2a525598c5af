/*
 * Connects two platform services to their dialogs by handing one a shared handler object and the
 * other a static function.
 */
#include "views/dialogs/FileDialogHandlers.h"

#include "services/platform/ProjectPanelService.h"
#include "services/platform/SVGSizeDialogService.h"
#include "views/dialogs/SVGSizeDialogView.h"
#include "views/dialogs/WidgetProjectPanelHandler.h"

void installFileDialogHandlers()
{
    ProjectPanelService::setHandler(std::make_shared<WidgetProjectPanelHandler>());
    SVGSizeDialogService::setHandler(&SVGSizeDialogView::request);
}
