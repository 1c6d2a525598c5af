#pragma once

#include "models/SaveFormat.h"
#include "services/platform/AppUpdateService.h"
#include "services/platform/UserQuestions.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Every question the file commands ask the user: the open and import panels, the save
// panel with its format pop-up, and the replace, flatten and save-before-closing alerts.
// The texts and the meaning of each answer live here; showing them is the work of the
// UserQuestions object each question is put to.
namespace ProjectPanelService {

enum class SaveBeforeCloseChoice {
    save,
    dontSave,
    cancel,
};

// A project (a ".sablecrest" package folder or file) or an image; nothing when cancelled.
std::optional<QUrl> chooseProjectToOpen(UserQuestions& questions);
// An image to import as a layer; nothing when cancelled.
std::optional<QUrl> chooseImageToImport(UserQuestions& questions);
// The destination and format of a save; the URL carries exactly one extension of the
// chosen format. Nothing when the panel is cancelled or the user declines to replace an
// existing item of the final name.
std::optional<SaveDestination> chooseSaveDestination(UserQuestions& questions, const QString& suggestedName);
// True when the user chooses to save a flattened image of the project's layers.
bool confirmFlattenedImageSave(UserQuestions& questions, int layerCount);
SaveBeforeCloseChoice requestSaveBeforeClosing(UserQuestions& questions, const QString& projectTitle);

// Tells the user how an update check they asked for ended, in a small message with one button.
void showUpdateCheckOutcome(UserQuestions& questions, const AppUpdateState& outcome);
// Tells the user that a file could not be opened: the status line's words for it ("Open
// failed: " and why) over the file's path.
void showOpenFailure(UserQuestions& questions, const QString& reason, const QString& path);

// The URL with every trailing repeat of `extension` (compared case-insensitively) removed
// and `extension` appended once: "a.PNG.png" with "png" gives "a.png", "a.jpg" gives
// "a.jpg.png".
QUrl withPathExtension(const QUrl& url, const QString& extension);

// Lower-case extensions, without dots, of the image files the program can read.
QStringList imageFileExtensions();

// The panels and alerts as they are asked, for the widgets and for tests.
OpenPanelRequest openProjectPanelRequest();
OpenPanelRequest importImagePanelRequest();
SavePanelRequest savePanelRequest(const QString& suggestedName);
AlertRequest overwriteAlert(const QString& fileName);
AlertRequest flattenAlert(int layerCount);
AlertRequest saveBeforeClosingAlert(const QString& projectTitle);
AlertRequest updateCheckOutcomeAlert(const AppUpdateState& outcome);
AlertRequest openFailureAlert(const QString& reason, const QString& path);

}
