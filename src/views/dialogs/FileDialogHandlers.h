#pragma once

// Installs the widget side of the file questions: the panel and alert handler of
// ProjectPanelService (and PasteImageChoiceService) and the "Import SVG" size dialog of
// SVGSizeDialogService. Called once at start, after the application object exists.
void installFileDialogHandlers();
