/*
 * Checks a file dialog that can treat a package, which on disk is a folder, as one document. Each
 * test configures a dialog from a panel request, points it at a temporary folder, selects an entry
 * and accepts, without running an event loop for the dialog. The request decides the outcome: the
 * open and save panels choose the package, while the import panel does not accept it. The save
 * tests also check how a file type entry maps to a format.
 */
#include "services/platform/ProjectPanelService.h"
#include "views/dialogs/PackageFileDialog.h"
#include "views/dialogs/WidgetUserQuestions.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class PackageFileDialogTest : public ::testing::Test {
protected:
    // Builds one entry of each kind: a package folder with a folder inside it, an ordinary folder
    // and a picture. Opening the picture for writing creates an empty file, which is enough as
    // just its name matters here.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Art.sablecrest/QuickLook")));
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Pictures")));
        QFile image(folder.filePath(QStringLiteral("photo.png")));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    }

    QString path(const QString& name) const { return QDir(folder.path()).absoluteFilePath(name); }

    QTemporaryDir folder;
};

TEST_F(PackageFileDialogTest, ChoosingAPackageFolderPicksItAsADocument)
{
    PackageFileDialog dialog;
    WidgetUserQuestions().configureOpenDialog(dialog, ProjectPanelService::openProjectPanelRequest());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Open Sablecrest Project or Image"));
    // In this mode a plain QFileDialog enters a folder when accepted and does not return it, so
    // choosing a package needs handling of its own.
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    // Qt's own dialog is made of child widgets that the tests can look up by name; a native one
    // has none.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.setDirectory(folder.path());
    dialog.selectFile(QStringLiteral("Art.sablecrest"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenPath(), path(QStringLiteral("Art.sablecrest")));
}

TEST_F(PackageFileDialogTest, AnOrdinaryFolderIsEnteredNotChosen)
{
    PackageFileDialog dialog;
    WidgetUserQuestions().configureOpenDialog(dialog, ProjectPanelService::openProjectPanelRequest());
    dialog.setDirectory(folder.path());
    dialog.selectFile(QStringLiteral("Pictures"));
    dialog.accept();
    // A dialog nobody accepted keeps its initial result, which equals Rejected. The empty path and
    // the changed directory show that the folder was entered.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.chosenPath().isEmpty());
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(), path(QStringLiteral("Pictures")));
}

TEST_F(PackageFileDialogTest, ImportPanelEntersPackagesLikeFolders)
{
    PackageFileDialog dialog;
    // Same folder, same selection and same steps as in the first test. The request is the one
    // difference, so it alone decides whether the package is taken as a document.
    WidgetUserQuestions().configureOpenDialog(dialog, ProjectPanelService::importImagePanelRequest());
    dialog.setDirectory(folder.path());
    dialog.selectFile(QStringLiteral("Art.sablecrest"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(PackageFileDialogTest, DoubleClickingAPackageChoosesIt)
{
    PackageFileDialog dialog;
    WidgetUserQuestions().configureOpenDialog(dialog, ProjectPanelService::openProjectPanelRequest());
    dialog.setDirectory(folder.path());
    // This is the object name QFileDialog gives its list; a Qt that renamed it would fail the
    // check below.
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(view && model);
    // The dialog's view shows the package as a folder; activating it is a double-click.
    const QModelIndex package = model->index(path(QStringLiteral("Art.sablecrest")));
    ASSERT_TRUE(package.isValid());
    QModelIndex shown = package;
    // An index is valid only for the model that made it. If the view works through a proxy, the
    // file system model's index has to be mapped before the view can use it.
    if (view->model() != model) {
        auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
        ASSERT_TRUE(proxy);
        shown = proxy->mapFromSource(package);
    }
    // Emitting the signal needs no visible row to click, and does not depend on whether the
    // platform activates items by one click or two.
    emit view->activated(shown);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenPath(), path(QStringLiteral("Art.sablecrest")));
}

TEST_F(PackageFileDialogTest, SaveDialogOffersTheTenFormatsAndReportsTheChosenOne)
{
    PackageFileDialog dialog;
    const SavePanelRequest request = ProjectPanelService::savePanelRequest(QStringLiteral("Poster"));
    WidgetUserQuestions().configureSaveDialog(dialog, request);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save Sablecrest"));
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // The dialog itself does not ask before replacing a file, so any such question has to come
    // from the caller.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    ASSERT_EQ(dialog.nameFilters().size(), 10);
    // Nothing has been picked yet, so this is the format the dialog proposes.
    EXPECT_EQ(WidgetUserQuestions::selectedSaveFormat(dialog, request), SaveFormat::project);

    // The type pop-up shows each format's title as it is, without a file pattern.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    ASSERT_EQ(types->count(), 10);
    EXPECT_EQ(types->itemText(0), QStringLiteral("Project (.sablecrest)"));
    EXPECT_EQ(types->itemText(2), QStringLiteral("JPEG Image (.jpg/.jpeg)"));

    // The same function that words the filter is used to select it, so the text leads back to the
    // format without being repeated here.
    dialog.selectNameFilter(WidgetUserQuestions::saveFormatNameFilter(SaveFormat::gif));
    EXPECT_EQ(WidgetUserQuestions::selectedSaveFormat(dialog, request), SaveFormat::gif);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    // The suggested name carries no suffix, even after another format was selected.
    EXPECT_EQ(name->text(), QStringLiteral("Poster"));
}

TEST_F(PackageFileDialogTest, SaveDialogTakesAnExistingPackageAsTheDestination)
{
    PackageFileDialog dialog;
    WidgetUserQuestions().configureSaveDialog(dialog, ProjectPanelService::savePanelRequest(QStringLiteral("x")));
    dialog.setDirectory(folder.path());
    // The package already exists as a folder, and a plain save dialog would enter it on accept. It
    // has to be returned as the place to save to.
    dialog.selectFile(QStringLiteral("Art.sablecrest"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenPath(), path(QStringLiteral("Art.sablecrest")));
}

}
