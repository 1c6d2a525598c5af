/*
 * Connects two dialog services to their widget versions: a shared handler object for project
 * panels, a function for SVG sizes.
 */
#include "views/FileDialogHandlers.h"

#include "services/ProjectPanelService.h"
#include "services/SVGSizeDialogService.h"
#include "views/SVGSizeDialogView.h"
#include "views/WidgetProjectPanelHandler.h"

void installFileDialogHandlers()
{
    ProjectPanelService::setHandler(std::make_shared<WidgetProjectPanelHandler>());
    SVGSizeDialogService::setHandler(&SVGSizeDialogView::request);
}
