#pragma once

#include "services/platform/UserQuestions.h"

#include <QString>

class QMessageBox;
class PackageFileDialog;

// Shows the program's questions with Qt's file dialogs, message boxes and the "Import SVG"
// size dialog, each application-modal over the active window. Every text is shown as plain
// text. The program makes one at start and hands it to the store.
class WidgetUserQuestions : public UserQuestions {
public:
    std::optional<QUrl> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<SavePanelAnswer> runSavePanel(const SavePanelRequest& request) override;
    int runAlert(const AlertRequest& request) override;
    std::optional<SVGImportSizeResult> runSVGSizeDialog(const SVGSizeDialogState& initial) override;

    // Builders, so tests can check what would be shown without running a modal loop.
    void configureOpenDialog(PackageFileDialog& dialog, const OpenPanelRequest& request) const;
    void configureSaveDialog(PackageFileDialog& dialog, const SavePanelRequest& request) const;
    // The save dialog's format for its selected name filter.
    static SaveFormat selectedSaveFormat(const PackageFileDialog& dialog, const SavePanelRequest& request);
    static void configureAlert(QMessageBox& box, const AlertRequest& request);
    // The index of the request's button that ended the box, or -1.
    static int answerOfAlert(const QMessageBox& box, const AlertRequest& request);
    // The name filter that stands for a save format in the dialog's type pop-up.
    static QString saveFormatNameFilter(SaveFormat format);

    // Where the next panel opens: the folder of the last file chosen through this object, else
    // the user's pictures folder, else the home folder — never the folder the program was
    // started in.
    QString startFolder() const;
    void rememberChosenFile(const QString& path);

private:
    // Runs the dialog; the chosen path, remembered for the next panel, or nothing.
    std::optional<QString> runPanel(PackageFileDialog& dialog);

    QString lastChosenFolder_;
};
