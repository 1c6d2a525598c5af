#include "views/dialogs/PackageFileDialog.h"

#include <QFileInfo>

PackageFileDialog::PackageFileDialog(QWidget* parent)
    : QFileDialog(parent)
{
    // The platform's own dialogs cannot be told that a folder is a document.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Double-clicking a package enters it before any accept(); take it as the choice.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& path) {
        if (choosesPackages_ && isProjectPackageFolder(path))
            takePackage(path);
    });
}

bool PackageFileDialog::isProjectPackageFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.fileName().endsWith(QStringLiteral(".sablecrest"), Qt::CaseInsensitive)
        && info.fileName().size() > int(sizeof(".sablecrest") - 1);
}

QString PackageFileDialog::chosenPath() const
{
    if (result() != QDialog::Accepted)
        return QString();
    if (!packagePath_.isEmpty())
        return packagePath_;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void PackageFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (choosesPackages_ && files.size() == 1 && isProjectPackageFolder(files.first())) {
        takePackage(files.first());
        return;
    }
    QFileDialog::accept();
}

void PackageFileDialog::takePackage(const QString& path)
{
    packagePath_ = QFileInfo(path).absoluteFilePath();
    // Skips the file dialog's own accept, which would enter the folder.
    QDialog::accept();
}
