#pragma once

#include "models/PaintProject.h"

#include <QWidget>

#include <functional>
#include <optional>

class ProjectStore;
class QLabel;
class QPushButton;
class QToolButton;
class RecentProjectsList;

// What the welcome window's buttons ask of the window coordinator.
struct WelcomeActions {
    std::function<void()> close;
    std::function<void()> newProject;
    std::function<void()> openProject;
    std::function<void(const PastedImage&)> openImage;
    std::function<void(const RecentProject&)> openRecent;
    std::function<void(const RecentProject&)> removeRecent;
    std::function<void()> showBrushdeskQuickStart;
};

// The start screen: icon, name and tag line, "Open..." and "New Project", the card that opens
// the Brushdesk guide, the recent projects and a small close button, on one rounded panel
// that fills a borderless, translucent 480 × 632 window (less high on a small screen).
class WelcomePanelView : public QWidget {
    Q_OBJECT

public:
    WelcomePanelView(ProjectStore& store, WelcomeActions actions, QWidget* parent = nullptr);

    // The designed size; a window on a smaller screen makes it smaller, down to the box of
    // recent projects at its smallest and no icon.
    QSize sizeHint() const override { return {panelWidth, panelHeight}; }
    QSize minimumSizeHint() const override;

    QPushButton* openButton() const { return open_; }
    QPushButton* newProjectButton() const { return newProject_; }
    QPushButton* quickStartCard() const { return quickStart_; }
    QToolButton* closeButton() const { return close_; }
    RecentProjectsList* recentsList() const { return recents_; }
    QLabel* iconLabel() const { return icon_; }

    bool isImageDropTargeted() const { return isImageDropTargeted_; }
    void setImageDropTargeted(bool targeted);

    static constexpr int panelWidth = 480;
    static constexpr int panelHeight = 632;
    static constexpr int cornerRadius = 22;
    static constexpr int iconSide = 106;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* buildHeader();
    QPushButton* buildQuickStartCard();
    // The least height of everything but the icon.
    int heightWithoutIcon() const;

    ProjectStore& store_;
    WelcomeActions actions_;
    bool isImageDropTargeted_ = false;
    // Where the pointer holds the window while it is moved by hand.
    std::optional<QPoint> dragOffset_;
    QPushButton* open_ = nullptr;
    QPushButton* newProject_ = nullptr;
    QPushButton* quickStart_ = nullptr;
    QToolButton* close_ = nullptr;
    RecentProjectsList* recents_ = nullptr;
    QLabel* icon_ = nullptr;
};
