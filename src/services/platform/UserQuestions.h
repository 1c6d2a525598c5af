#pragma once

#include "models/SaveFormat.h"
#include "services/platform/SVGSizeDialogState.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

// Everything the program asks the user while a command runs: file panels, alerts and the
// "Import SVG" size dialog. What is asked (titles, texts, buttons) is decided by the services
// without any widget; a UserQuestions object shows it and brings the answer back. The program
// builds one backed by widgets at start and hands it to the store; tests hand in one that
// answers from a script.

struct OpenPanelRequest {
    QString title;
    // Name filters in the file dialog's form, "Description (*.a *.b)".
    QStringList nameFilters;
    // A folder whose name ends in ".sablecrest" is a project package: it is chosen as a
    // document, not entered.
    bool choosesProjectPackages = false;

    friend bool operator==(const OpenPanelRequest&, const OpenPanelRequest&) = default;
};

struct SavePanelRequest {
    QString title;
    QString suggestedName;
    // The format pop-up's entries, first one selected when the panel opens.
    std::vector<SaveFormat> formats;

    friend bool operator==(const SavePanelRequest&, const SavePanelRequest&) = default;
};

// The save panel's answer before the chosen format's extension is applied.
struct SavePanelAnswer {
    QUrl url;
    SaveFormat format = SaveFormat::project;

    friend bool operator==(const SavePanelAnswer&, const SavePanelAnswer&) = default;
};

enum class AlertStyle {
    warning,
    informational,
};

enum class AlertButtonRole {
    accept,      // the first, default answer
    destructive, // discards work ("Don't Save")
    action,      // another answer
    cancel,      // ends the question without acting; Escape chooses it
};

struct AlertButton {
    QString title;
    AlertButtonRole role = AlertButtonRole::accept;

    friend bool operator==(const AlertButton&, const AlertButton&) = default;
};

struct AlertRequest {
    AlertStyle style = AlertStyle::warning;
    QString messageText;
    QString informativeText;
    std::vector<AlertButton> buttons; // in the order the answers are numbered

    friend bool operator==(const AlertRequest&, const AlertRequest&) = default;
};

class UserQuestions {
public:
    virtual ~UserQuestions() = default;

    // Runs an application-modal open panel for one existing file; nothing when cancelled.
    virtual std::optional<QUrl> runOpenPanel(const OpenPanelRequest& request) = 0;
    // Runs an application-modal save panel; nothing when cancelled. The returned URL is
    // the name as typed: the caller applies the format's extension and asks about replacing.
    virtual std::optional<SavePanelAnswer> runSavePanel(const SavePanelRequest& request) = 0;
    // Runs an application-modal alert; the index of the chosen button, or -1 when the alert
    // ended another way.
    virtual int runAlert(const AlertRequest& request) = 0;
    // Runs the "Import SVG" size dialog from its opening state; the accepted size, or nothing
    // when the dialog is cancelled or closed.
    virtual std::optional<SVGImportSizeResult> runSVGSizeDialog(const SVGSizeDialogState& initial) = 0;
};

// Nobody to ask (a store without an interface, a preview): every question ends as if the
// user cancelled it.
class UnansweredQuestions : public UserQuestions {
public:
    std::optional<QUrl> runOpenPanel(const OpenPanelRequest&) override { return std::nullopt; }
    std::optional<SavePanelAnswer> runSavePanel(const SavePanelRequest&) override { return std::nullopt; }
    int runAlert(const AlertRequest&) override { return -1; }
    std::optional<SVGImportSizeResult> runSVGSizeDialog(const SVGSizeDialogState&) override { return std::nullopt; }
};
