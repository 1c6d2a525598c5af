#pragma once

#include "models/PaintProject.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppUpdateService;
class PixelCache;
class QAction;
class ProjectTab;
class QHBoxLayout;
class QScrollArea;
class ScrollArrows;
class QToolButton;

struct ProjectTabBarActions {
    std::function<bool(const QUuid&)> isUnsaved;
    std::function<void(const QUuid&)> selectProject;
    std::function<void(const QUuid&)> closeProject;
    std::function<void()> createProject;
    // Opens the feedback form; while unset the feedback button stays disabled.
    std::function<void()> giveFeedback;
};

// The strip across the top of the editor window: one tab per open project in the store's
// order, a plus button for a new project after the last tab, and at the trailing end the
// software-update button and "Give Feedback". It keeps no state: its host hands it the
// projects whenever they change, and every action leaves through a callback. Tabs that do not
// fit scroll sideways under the mouse wheel, and two arrows after them, shown only then, move
// the strip for a mouse without a wheel and show that there is more.
class ProjectTabBar : public QWidget {
    Q_OBJECT

public:
    // Without an update service the update button is left out. The tabs' thumbnails are made
    // through `pixels`.
    ProjectTabBar(PixelCache& pixels, ProjectTabBarActions actions, AppUpdateService* updates,
                  QWidget* parent = nullptr);

    void setProjects(const std::vector<PaintProject>& projects, const std::optional<QUuid>& activeProjectID);
    void setGiveFeedback(std::function<void()> giveFeedback);

    int tabCount() const { return tabCount_; }
    ProjectTab* tab(int index) const;
    QToolButton* plusButton() const { return plus_; }
    QToolButton* updateButton() const { return update_; }
    QToolButton* feedbackButton() const { return feedback_; }
    QScrollArea* tabArea() const { return tabArea_; }
    // Shown only while the tabs do not fit.
    QToolButton* scrollBackButton() const;
    QToolButton* scrollForwardButton() const;
    QAction* nextProjectAction() const { return nextProject_; }
    QAction* previousProjectAction() const { return previousProject_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showUpdateState();
    // The arrows while the tabs do not fit, each enabled while the strip can move its way.
    void updateArrows();
    void scrollTabs(int direction);
    void fitTabAreaHeight();
    // Scrolls the strip so the active tab is in full view, once the strip has its new layout;
    // with the last tab active, the plus button after it as well.
    void revealActiveTabLater();
    void revealActiveTab();
    // The tab `step` places after the active one, wrapping round; asks for it to be chosen.
    void selectNeighbour(int step);

    PixelCache& pixels_;
    ProjectTabBarActions actions_;
    AppUpdateService* updates_ = nullptr;
    QScrollArea* tabArea_ = nullptr;
    ScrollArrows* arrows_ = nullptr;
    QHBoxLayout* tabsLayout_ = nullptr;
    std::vector<ProjectTab*> tabs_;
    int tabCount_ = 0;
    QToolButton* plus_ = nullptr;
    QToolButton* update_ = nullptr;
    QToolButton* feedback_ = nullptr;
    QAction* nextProject_ = nullptr;
    QAction* previousProject_ = nullptr;
    bool revealPending_ = false;
    bool arrowsPending_ = false;
    // The height of a tab with all its lines, measured once per font.
    int tabHeight_ = 0;
};
