#pragma once

#include "models/PaintProject.h"

#include <QAbstractButton>

class PixelCache;
class ProjectThumbnail;
class QLabel;
class QToolButton;

// One tab of the project tab bar: thumbnail, an "Unsaved" badge while the project has unsaved
// changes, its name, the path of its file and a close button. A click anywhere but on the
// close button selects the project.
class ProjectTab : public QAbstractButton {
    Q_OBJECT

public:
    explicit ProjectTab(PixelCache& pixels, QWidget* parent = nullptr);

    void setProject(const PaintProject& project, bool isActive, bool isUnsaved);
    const QUuid& projectID() const { return projectID_; }
    bool isActive() const { return active_; }

    // The file's name without its extension when the project has a file, else its title.
    static QString displayName(const PaintProject& project);
    // The file's path with the home folder shown as "~"; empty without a file.
    static QString shownPath(const PaintProject& project);

    QLabel* badgeLabel() const { return badge_; }
    // Whether the "Unsaved" badge is shown (its line is empty, and takes no height, otherwise).
    bool showsBadge() const;
    QLabel* nameLabel() const { return name_; }
    QLabel* pathLabel() const { return path_; }
    QToolButton* closeButton() const { return close_; }
    ProjectThumbnail* thumbnail() const { return thumbnail_; }

    // Every tab is as tall as one that shows all three lines, whichever it shows: a tab that
    // gains its "Unsaved" line as the first edit lands (with the button still down) must not
    // push the bar, and the canvas under it, down under the pointer.
    static int heightWithAllLines(const QFont& base);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int textColumnWidth = 180;

signals:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QUuid projectID_;
    bool active_ = false;
    ProjectThumbnail* thumbnail_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* path_ = nullptr;
    QToolButton* close_ = nullptr;
    int fullHeight_ = 0;
};
