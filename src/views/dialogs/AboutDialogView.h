#pragma once

#include <QDialog>
#include <QUrl>

#include <optional>

class QLabel;

// The About window: the program's icon, name and version, and the maker's web address when the
// build has one. Wide enough for its title bar and texts at any font size.
class AboutDialogView : public QDialog {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 340;

    AboutDialogView(const QString& version, const QString& makerWebsite, QWidget* parent = nullptr);

    // The address shown for a configured maker website: an absolute http or https address with a
    // host, or nothing.
    static std::optional<QUrl> makerAddress(const QString& makerWebsite);

    QLabel* iconLabel() const { return icon_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* versionLabel() const { return version_; }
    // Null when the build names no maker website.
    QLabel* addressLabel() const { return address_; }

private:
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* address_ = nullptr;
};
