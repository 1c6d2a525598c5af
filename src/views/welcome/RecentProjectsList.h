#pragma once

#include "models/PaintProject.h"

#include <QScrollArea>

#include <functional>

class ProjectStore;
class RecentRow;

// The box of recent projects in the welcome window: one row per entry of the store's list,
// newest first, or a placeholder while the list is empty. The box keeps its size (less on a
// small screen) and scrolls when the rows need more room than it has.
class RecentProjectsList : public QScrollArea {
    Q_OBJECT

public:
    RecentProjectsList(ProjectStore& store, std::function<void(const RecentProject&)> openRecent,
                       std::function<void(const RecentProject&)> removeRecent, QWidget* parent = nullptr);

    QList<RecentRow*> rows() const;
    bool showsPlaceholder() const;

    static constexpr int boxWidth = 360;
    static constexpr int boxHeight = 242;
    // On a screen too small for the whole welcome window: room for about two rows.
    static constexpr int smallestBoxHeight = 120;

private:
    void rebuild();

    ProjectStore& store_;
    std::function<void(const RecentProject&)> openRecent_;
    std::function<void(const RecentProject&)> removeRecent_;
};
