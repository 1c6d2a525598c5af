#pragma once

#include "services/platform/ProjectPanelHandler.h"

class QMessageBox;
class PackageFileDialog;

// Shows the panel services' questions with Qt's file dialogs and message boxes, each
// application-modal over the active window. Every text is shown as plain text.
class WidgetProjectPanelHandler : public ProjectPanelHandler {
public:
    std::optional<QUrl> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<SavePanelAnswer> runSavePanel(const SavePanelRequest& request) override;
    int runAlert(const AlertRequest& request) override;

    // Builders, so tests can check what would be shown without running a modal loop.
    static void configureOpenDialog(PackageFileDialog& dialog, const OpenPanelRequest& request);
    static void configureSaveDialog(PackageFileDialog& dialog, const SavePanelRequest& request);
    // The save dialog's format for its selected name filter.
    static SaveFormat selectedSaveFormat(const PackageFileDialog& dialog, const SavePanelRequest& request);
    static void configureAlert(QMessageBox& box, const AlertRequest& request);
    // The index of the request's button that ended the box, or -1.
    static int answerOfAlert(const QMessageBox& box, const AlertRequest& request);
    // The name filter that stands for a save format in the dialog's type pop-up.
    static QString saveFormatNameFilter(SaveFormat format);

    // Where the next panel opens: the folder of the last file chosen in this run, else the
    // user's pictures folder, else the home folder — never the folder the program was started in.
    static QString startFolder();
    static void rememberChosenFile(const QString& path);
    static void forgetChosenFolderForTesting();
};
