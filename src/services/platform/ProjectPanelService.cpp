/*
 * Builds the panels and alerts for opening, importing, saving and closing, and turns the answers
 * into values the caller can act on. The request functions only describe a question; the choose,
 * confirm, request and show functions pass it to UserQuestions and read the reply. Alert replies
 * are button indices, so the order of buttons in each alert is part of the contract with the
 * function that runs it. Saving takes the longest path: panel, then final name, then a replace
 * question if that name is taken.
 */
#include "services/platform/ProjectPanelService.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace ProjectPanelService {
namespace {

// Gives the glob list that goes between the parentheses of a file filter: "png" and "jpg" become
// "*.png *.jpg".
QString patterns(const QStringList& extensions)
{
    QStringList globs;
    globs.reserve(extensions.size());
    for (const QString& extension : extensions)
        globs.append(QStringLiteral("*.") + extension);
    return globs.join(u' ');
}

// True when something (file, folder or a link, even a dangling one) has this path.
bool itemExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone, so isSymLink() is needed to
    // notice a dangling one.
    return info.exists() || info.isSymLink();
}

// True when nothing has the URL's path or the user chooses to replace what has it.
bool confirmOverwriteIfNeeded(UserQuestions& questions, const QUrl& url)
{
    if (!itemExists(url.toLocalFile()))
        return true;
    // Index 0 is the Replace button of overwriteAlert; any other answer counts as a refusal.
    return questions.runAlert(overwriteAlert(QFileInfo(url.toLocalFile()).fileName())) == 0;
}

}

QStringList imageFileExtensions()
{
    // What Qt's image plugins read, and the formats the program reads through its own
    // plugins or as vector images, even before those plugins are loaded.
    QStringList extensions = {
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("webp"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("svg"), QStringLiteral("bmp"), QStringLiteral("gif"),
        QStringLiteral("jp2"), QStringLiteral("j2k"), QStringLiteral("jpf"), QStringLiteral("jpx"),
    };
    // Lower case makes a format that the plugins report equal to its entry above, so that the
    // duplicate can be dropped below.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions.append(QString::fromLatin1(format).toLower());
    // Compressed SVG and PDF are not images the program imports.
    extensions.removeAll(QStringLiteral("svgz"));
    extensions.removeAll(QStringLiteral("pdf"));
    // std::unique removes only neighbouring repeats, so the list has to be sorted first.
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    return extensions;
}

OpenPanelRequest openProjectPanelRequest()
{
    QStringList extensions = imageFileExtensions();
    // Added after the sorted list is built, so the project extension stays first in the filter.
    extensions.prepend(fileExtension(SaveFormat::project));
    return OpenPanelRequest{
        QStringLiteral("Open Sablecrest Project or Image"),
        {QStringLiteral("Sablecrest Projects and Images (%1)").arg(patterns(extensions))},
        true,
    };
}

OpenPanelRequest importImagePanelRequest()
{
    return OpenPanelRequest{
        QStringLiteral("Import Layer From File"),
        {QStringLiteral("Images (%1)").arg(patterns(imageFileExtensions()))},
        false,
    };
}

SavePanelRequest savePanelRequest(const QString& suggestedName)
{
    return SavePanelRequest{QStringLiteral("Save Sablecrest"), suggestedName, enumAllCases<SaveFormat>()};
}

AlertRequest overwriteAlert(const QString& fileName)
{
    // Replace has to stay the first button, because confirmOverwriteIfNeeded takes index 0 as
    // consent.
    return AlertRequest{
        AlertStyle::warning,
        QStringLiteral("A file named \"") + fileName + QStringLiteral("\" already exists."),
        QStringLiteral("Do you want to replace it? The existing file will be overwritten."),
        {{QStringLiteral("Replace"), AlertButtonRole::accept}, {QStringLiteral("Cancel"), AlertButtonRole::cancel}},
    };
}

AlertRequest flattenAlert(int layerCount)
{
    return AlertRequest{
        AlertStyle::warning,
        QStringLiteral("Flatten layers before saving?"),
        QStringLiteral("This project has ") + QString::number(layerCount)
            + QStringLiteral(" layers. Saving as an image will flatten visible layers into a single image file. "
                             "Your editable project stays unchanged."),
        {{QStringLiteral("Save Flattened Image"), AlertButtonRole::accept},
         {QStringLiteral("Cancel"), AlertButtonRole::cancel}},
    };
}

AlertRequest saveBeforeClosingAlert(const QString& projectTitle)
{
    return AlertRequest{
        AlertStyle::warning,
        QStringLiteral("Save changes to \"") + projectTitle + QStringLiteral("\" before closing?"),
        QStringLiteral("If you don't save, changes to this project will be lost."),
        {{QStringLiteral("Save"), AlertButtonRole::accept},
         {QStringLiteral("Don't Save"), AlertButtonRole::destructive},
         {QStringLiteral("Cancel"), AlertButtonRole::cancel}},
    };
}

AlertRequest updateCheckOutcomeAlert(const AppUpdateState& outcome)
{
    // The style and the single OK button are shared by all outcomes; the switch fills in only the
    // texts.
    AlertRequest alert{AlertStyle::informational, {}, {}, {{QStringLiteral("OK"), AlertButtonRole::accept}}};
    switch (outcome.kind) {
    case AppUpdateState::Kind::available:
        alert.messageText = QStringLiteral("Sablecrest ") + outcome.text + QStringLiteral(" is available.");
        alert.informativeText = QStringLiteral("Choose Update Now to install it.");
        break;
    case AppUpdateState::Kind::failed:
        // The updater's own words: on Linux, where updates come from.
        alert.messageText = outcome.text.isEmpty() ? QStringLiteral("The update check did not finish.") : outcome.text;
        break;
    case AppUpdateState::Kind::idle:
    case AppUpdateState::Kind::checking:
    case AppUpdateState::Kind::installing:
        alert.messageText = QStringLiteral("Sablecrest is up to date.");
        break;
    }
    return alert;
}

void showUpdateCheckOutcome(UserQuestions& questions, const AppUpdateState& outcome)
{
    questions.runAlert(updateCheckOutcomeAlert(outcome));
}

AlertRequest openFailureAlert(const QString& reason, const QString& path)
{
    return AlertRequest{AlertStyle::warning, reason, QDir::toNativeSeparators(path),
                        {{QStringLiteral("OK"), AlertButtonRole::accept}}};
}

void showOpenFailure(UserQuestions& questions, const QString& reason, const QString& path)
{
    questions.runAlert(openFailureAlert(reason, path));
}

// Makes the path end in the given extension exactly once. With "png", "a.PNG.png" loses both
// endings and becomes "a.png", while "photo.jpg" keeps its different ending and becomes
// "photo.jpg.png". Repeats are matched in any letter case, but the extension is appended as it was
// passed.
QUrl withPathExtension(const QUrl& url, const QString& extension)
{
    const QString lowerExtension = extension.toLower();
    const QString suffix = QStringLiteral(".") + lowerExtension;
    // The path is edited in decoded form and set back with DecodedMode, so a percent sign in a
    // file name is a plain character both ways: "50%" becomes "50%.png".
    QString path = url.path(QUrl::FullyDecoded);
    // Strip trailing separators so "a.png/" is treated as the name "a.png".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // Without a slash lastIndexOf gives -1, so the name starts at 0. The size test below counts
    // from here, which keeps folder names out of it: "/x/.png" has a four-character name, no
    // longer than the suffix, and becomes "/x/.png.png".
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    // Only a repeat that leaves a non-empty name is an extension: ".png" alone is a name.
    while (!lowerExtension.isEmpty() && path.size() - nameStart > suffix.size()
           && path.endsWith(suffix, Qt::CaseInsensitive))
        path.chop(suffix.size());
    path += QStringLiteral(".") + extension;
    QUrl result = url;
    result.setPath(path, QUrl::DecodedMode);
    return result;
}

std::optional<QUrl> chooseProjectToOpen(UserQuestions& questions)
{
    std::optional<QUrl> url = questions.runOpenPanel(openProjectPanelRequest());
    // An empty URL is treated like a cancelled panel, so callers receive either nothing or a URL
    // that is not empty.
    if (!url || url->isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> chooseImageToImport(UserQuestions& questions)
{
    std::optional<QUrl> url = questions.runOpenPanel(importImagePanelRequest());
    if (!url || url->isEmpty())
        return std::nullopt;
    return url;
}

std::optional<SaveDestination> chooseSaveDestination(UserQuestions& questions, const QString& suggestedName)
{
    const std::optional<SavePanelAnswer> answer = questions.runSavePanel(savePanelRequest(suggestedName));
    if (!answer || answer->url.isEmpty())
        return std::nullopt;
    // The extension follows the format chosen in the panel, whatever ending the user typed. This
    // must come before the overwrite check, since the name may change here: "a" becomes "a.png",
    // and that file may exist when "a" does not.
    const QUrl finalURL = withPathExtension(answer->url, fileExtension(answer->format));
    // The replace question is asked for the final name, after the panel has closed, so it
    // names the item that would really be replaced.
    if (!confirmOverwriteIfNeeded(questions, finalURL))
        return std::nullopt;
    // The format travels with the URL, so the caller need not work it out from the extension.
    return SaveDestination{finalURL, answer->format};
}

bool confirmFlattenedImageSave(UserQuestions& questions, int layerCount)
{
    // Only the first button, "Save Flattened Image", confirms; any other index means the save
    // should not go ahead.
    return questions.runAlert(flattenAlert(layerCount)) == 0;
}

SaveBeforeCloseChoice requestSaveBeforeClosing(UserQuestions& questions, const QString& projectTitle)
{
    // The cases follow the button order of saveBeforeClosingAlert. An index other than Save or
    // Don't Save falls to cancel, so an unexpected answer never reads as permission to discard
    // changes.
    switch (questions.runAlert(saveBeforeClosingAlert(projectTitle))) {
    case 0:
        return SaveBeforeCloseChoice::save;
    case 1:
        return SaveBeforeCloseChoice::dontSave;
    default:
        return SaveBeforeCloseChoice::cancel;
    }
}

}
