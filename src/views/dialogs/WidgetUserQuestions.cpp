/*
 * Puts file panels, alerts and the SVG size question to the user and turns what the Qt dialogs
 * report into plain answers. A file panel is configured from its request, run by runPanel() and
 * read while the dialog object still exists; a chosen path updates lastChosenFolder_, which the
 * next panel tries first. Alerts tag their buttons with the index in the request, and that tag is
 * read back as the answer.
 */
#include "views/dialogs/WidgetUserQuestions.h"

#include "views/dialogs/PackageFileDialog.h"
#include "views/dialogs/SVGSizeDialogView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace {

// Name of the dynamic property that carries a button's index from configureAlert() to
// answerOfAlert().
constexpr const char* answerProperty = "sablecrestAlertAnswer";

QMessageBox::ButtonRole messageBoxRole(AlertButtonRole role)
{
    switch (role) {
    case AlertButtonRole::accept:
        return QMessageBox::AcceptRole;
    case AlertButtonRole::destructive:
        return QMessageBox::DestructiveRole;
    case AlertButtonRole::action:
        return QMessageBox::ActionRole;
    case AlertButtonRole::cancel:
        return QMessageBox::RejectRole;
    }
    return QMessageBox::ActionRole;
}

}

QString WidgetUserQuestions::saveFormatNameFilter(SaveFormat format)
{
    // "(*)" lists every file whatever the format; the dialog hides that pattern and shows the
    // format's title alone. A title's own "(.png)" is not read as a pattern, since only the
    // last parenthesis is.
    return title(format) + QStringLiteral(" (*)");
}

QString WidgetUserQuestions::startFolder() const
{
    const QString& last = lastChosenFolder_;
    // Checked on each call, since the remembered folder may have been removed or unmounted after
    // it was chosen.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void WidgetUserQuestions::rememberChosenFile(const QString& path)
{
    // The folder is kept, not the file: /a/b/c.png leaves /a/b. An empty path keeps the earlier
    // folder.
    if (!path.isEmpty())
        lastChosenFolder_ = QFileInfo(path).absolutePath();
}

void WidgetUserQuestions::configureOpenDialog(PackageFileDialog& dialog, const OpenPanelRequest& request) const
{
    dialog.setWindowTitle(request.title);
    dialog.setDirectory(startFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(request.nameFilters);
    dialog.setChoosesProjectPackages(request.choosesProjectPackages);
}

void WidgetUserQuestions::configureSaveDialog(PackageFileDialog& dialog, const SavePanelRequest& request) const
{
    dialog.setWindowTitle(request.title);
    dialog.setDirectory(startFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The replace question is asked by the service for the final name, with its extension.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setChoosesProjectPackages(true);
    QStringList filters;
    for (SaveFormat format : request.formats)
        filters.append(saveFormatNameFilter(format));
    dialog.setNameFilters(filters);
    // Preselects the same format that selectedSaveFormat() falls back to.
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    dialog.selectFile(request.suggestedName);
}

SaveFormat WidgetUserQuestions::selectedSaveFormat(const PackageFileDialog& dialog, const SavePanelRequest& request)
{
    // With the pattern hidden, the dialog may answer the pop-up's text, the title alone.
    const QString selected = dialog.selectedNameFilter();
    // For a title T, both "T (*)" and "T" match; any other text falls through to the first format,
    // or to project when the request lists none.
    for (SaveFormat format : request.formats) {
        if (saveFormatNameFilter(format) == selected || title(format) == selected)
            return format;
    }
    return request.formats.empty() ? SaveFormat::project : request.formats.front();
}

std::optional<QString> WidgetUserQuestions::runPanel(PackageFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString path = dialog.chosenPath();
    // An accepted dialog without a path counts as dismissed, and neither case changes the
    // remembered folder.
    if (path.isEmpty())
        return std::nullopt;
    rememberChosenFile(path);
    return path;
}

std::optional<QUrl> WidgetUserQuestions::runOpenPanel(const OpenPanelRequest& request)
{
    PackageFileDialog dialog(QApplication::activeWindow());
    configureOpenDialog(dialog, request);
    const std::optional<QString> path = runPanel(dialog);
    return path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt;
}

std::optional<SavePanelAnswer> WidgetUserQuestions::runSavePanel(const SavePanelRequest& request)
{
    PackageFileDialog dialog(QApplication::activeWindow());
    configureSaveDialog(dialog, request);
    const std::optional<QString> path = runPanel(dialog);
    if (!path)
        return std::nullopt;
    // The filter is read after the dialog has closed, which works because the object lives until
    // this function returns.
    return SavePanelAnswer{QUrl::fromLocalFile(*path), selectedSaveFormat(dialog, request)};
}

void WidgetUserQuestions::configureAlert(QMessageBox& box, const AlertRequest& request)
{
    box.setIcon(request.style == AlertStyle::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(request.messageText);
    // Must come before the loop below: Qt makes the informative label only once it is given text,
    // so an earlier search would miss it.
    box.setInformativeText(request.informativeText);
    // The informative label does not follow setTextFormat; names in it must not be read as markup.
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    QPushButton* first = nullptr;
    for (size_t i = 0; i < request.buttons.size(); ++i) {
        const AlertButton& button = request.buttons[i];
        QPushButton* added = box.addButton(button.title, messageBoxRole(button.role));
        added->setProperty(answerProperty, int(i));
        if (!first)
            first = added;
        // Escape or closing the box then counts as a click on this button, so the answer is its
        // index; with several cancel buttons the last one is used.
        if (button.role == AlertButtonRole::cancel)
            box.setEscapeButton(added);
    }
    // The request's first button becomes the default for Enter, wherever its role places it on
    // screen.
    if (first)
        box.setDefaultButton(first);
}

int WidgetUserQuestions::answerOfAlert(const QMessageBox& box, const AlertRequest& request)
{
    const QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        return -1;
    // The box lays its buttons out by role, so their order on screen is not the answer's.
    bool ok = false;
    const int answer = clicked->property(answerProperty).toInt(&ok);
    // A button without the tag gives -1, such as the OK button Qt adds itself when the request has
    // no buttons.
    return ok && answer >= 0 && size_t(answer) < request.buttons.size() ? answer : -1;
}

int WidgetUserQuestions::runAlert(const AlertRequest& request)
{
    QMessageBox box(QApplication::activeWindow());
    configureAlert(box, request);
    // For buttons added with their own titles exec() returns an opaque value, so the clicked
    // button is asked instead.
    box.exec();
    return answerOfAlert(box, request);
}

std::optional<SVGImportSizeResult> WidgetUserQuestions::runSVGSizeDialog(const SVGSizeDialogState& initial)
{
    return SVGSizeDialogView::request(initial);
}
