#pragma once

#include <QFileDialog>

// A file dialog (Qt's own, so it behaves the same on every desktop) that treats a project
// package, a folder whose name ends in ".sablecrest", as one document: choosing, typing or
// double-clicking one picks it instead of entering it.
class PackageFileDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit PackageFileDialog(QWidget* parent = nullptr);

    void setChoosesProjectPackages(bool chooses) { choosesPackages_ = chooses; }
    bool choosesProjectPackages() const { return choosesPackages_; }

    // The chosen file or package after the dialog was accepted; empty otherwise.
    QString chosenPath() const;

    static bool isProjectPackageFolder(const QString& path);

    void accept() override;

private:
    void takePackage(const QString& path);

    bool choosesPackages_ = true;
    QString packagePath_;
};
