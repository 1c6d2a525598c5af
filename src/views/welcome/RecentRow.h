#pragma once

#include "models/PaintProject.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

// One recent project in the welcome window: a document symbol, the title and the path (the
// home folder as "~"); clicking them opens the project, the cross removes the entry.
class RecentRow : public QWidget {
    Q_OBJECT

public:
    RecentRow(RecentProject recent, std::function<void()> action, std::function<void()> remove,
              QWidget* parent = nullptr);

    const RecentProject& recent() const { return recent_; }
    QPushButton* openButton() const { return open_; }
    QToolButton* removeButton() const { return remove_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* pathLabel() const { return path_; }
    // The path as shown before it is shortened to the row's width.
    QString displayedPath() const { return displayedPath_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elidePath();

    RecentProject recent_;
    QString displayedPath_;
    QPushButton* open_ = nullptr;
    QToolButton* remove_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* path_ = nullptr;
};
