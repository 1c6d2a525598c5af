#include "views/editor/ProjectTabBar.h"

#include "services/platform/AppUpdateService.h"
#include "views/editor/ProjectTab.h"
#include "views/editor/ScrollArrows.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QTimer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

QToolButton* labelledButton(const QString& title, const QString& symbolName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(title);
    button->setIcon(SymbolIcons::icon(symbolName));
    button->setIconSize(QSize(14, 14));
    button->setFont(ViewText::font(button->font(), 11));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}

ProjectTabBar::ProjectTabBar(PixelCache& pixels, ProjectTabBarActions actions, AppUpdateService* updates,
                             QWidget* parent)
    : QWidget(parent)
    , pixels_(pixels)
    , actions_(std::move(actions))
    , updates_(updates)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 10, 0);
    row->setSpacing(8);

    tabArea_ = new QScrollArea(this);
    tabArea_->setFrameShape(QFrame::NoFrame);
    tabArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabArea_->setWidgetResizable(true);
    tabArea_->viewport()->setAutoFillBackground(false);
    tabArea_->viewport()->installEventFilter(this);
    auto* strip = new QWidget(tabArea_);
    strip->setAutoFillBackground(false);
    tabsLayout_ = new QHBoxLayout(strip);
    tabsLayout_->setContentsMargins(10, 8, 0, 8);
    tabsLayout_->setSpacing(8);
    plus_ = new QToolButton(strip);
    plus_->setAutoRaise(true);
    plus_->setFixedSize(28, 28);
    plus_->setIcon(SymbolIcons::icon(QStringLiteral("plus")));
    plus_->setToolTip(QStringLiteral("New Project"));
    plus_->setAccessibleName(QStringLiteral("New Project"));
    plus_->setFocusPolicy(Qt::NoFocus);
    connect(plus_, &QToolButton::clicked, this, [this] {
        if (actions_.createProject)
            actions_.createProject();
    });
    tabsLayout_->addWidget(plus_);
    tabsLayout_->addStretch(1);
    tabArea_->setWidget(strip);
    row->addWidget(tabArea_, 1);

    arrows_ = new ScrollArrows(plus_->height(), this);
    arrows_->hide();
    connect(arrows_, &ScrollArrows::scrollRequested, this, &ProjectTabBar::scrollTabs);
    QScrollBar* stripBar = tabArea_->horizontalScrollBar();
    // The range changes while the strip is being laid out: whether the arrows show is decided
    // after that, or their own layout would be lost in it.
    connect(stripBar, &QScrollBar::rangeChanged, this, [this] {
        if (arrowsPending_)
            return;
        arrowsPending_ = true;
        QTimer::singleShot(0, this, [this] {
            arrowsPending_ = false;
            updateArrows();
        });
    });
    connect(stripBar, &QScrollBar::valueChanged, this, &ProjectTabBar::updateArrows);
    row->addWidget(arrows_);

    if (updates_) {
        update_ = labelledButton(QString(), QStringLiteral("arrow.clockwise"), this);
        connect(update_, &QToolButton::clicked, this, [this] {
            // "Checking…" at once, before the updater is asked.
            if (updates_ && !updates_->isActionDisabled())
                updates_->requestUpdateCheck();
        });
        connect(updates_, &AppUpdateService::stateChanged, this, &ProjectTabBar::showUpdateState);
        row->addWidget(update_);
        showUpdateState();
    }

    feedback_ = labelledButton(QStringLiteral("Give Feedback"), QStringLiteral("bubble.left.and.bubble.right"), this);
    feedback_->setToolTip(QStringLiteral("Send feedback to the Sablecrest team"));
    connect(feedback_, &QToolButton::clicked, this, [this] {
        if (actions_.giveFeedback)
            actions_.giveFeedback();
    });
    feedback_->setEnabled(bool(actions_.giveFeedback));
    row->addWidget(feedback_);

    // The usual keys for moving between tabs. Ctrl+Shift+Tab arrives as Backtab, so both
    // spellings are listed.
    nextProject_ = new QAction(QStringLiteral("Show Next Project"), this);
    nextProject_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    nextProject_->setShortcutContext(Qt::WindowShortcut);
    connect(nextProject_, &QAction::triggered, this, [this] { selectNeighbour(1); });
    addAction(nextProject_);
    previousProject_ = new QAction(QStringLiteral("Show Previous Project"), this);
    previousProject_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                    QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    previousProject_->setShortcutContext(Qt::WindowShortcut);
    connect(previousProject_, &QAction::triggered, this, [this] { selectNeighbour(-1); });
    addAction(previousProject_);

    fitTabAreaHeight();
}

void ProjectTabBar::selectNeighbour(int step)
{
    if (tabCount_ < 2 || !actions_.selectProject)
        return;
    int active = -1;
    for (int i = 0; i < tabCount_; ++i)
        if (tabs_[size_t(i)]->isActive())
            active = i;
    // Without an active tab the first step lands on the first or the last tab.
    const int next = active < 0 ? (step > 0 ? 0 : tabCount_ - 1) : ((active + step) % tabCount_ + tabCount_) % tabCount_;
    actions_.selectProject(tabs_[size_t(next)]->projectID());
}

void ProjectTabBar::revealActiveTabLater()
{
    // The strip takes its new width from the scroll area only after the pending layout runs.
    if (revealPending_)
        return;
    revealPending_ = true;
    QTimer::singleShot(0, this, [this] {
        revealPending_ = false;
        revealActiveTab();
    });
}

void ProjectTabBar::revealActiveTab()
{
    for (int i = 0; i < tabCount_; ++i) {
        ProjectTab* tab = tabs_[size_t(i)];
        if (tab->isActive()) {
            // The bar's row first: showing or hiding the arrows changes the strip's width.
            layout()->activate();
            tabArea_->widget()->layout()->activate();
            // The scroll area gives the strip its new width when it handles a layout request;
            // that may still be waiting in the queue behind this call.
            QEvent layoutRequest(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(tabArea_, &layoutRequest);
            tabArea_->ensureWidgetVisible(tab, 10, 0);
            // The last tab is active after every new or opened project: the plus button right
            // after it comes into view too, so the next one is a click away.
            if (i == tabCount_ - 1)
                tabArea_->ensureWidgetVisible(plus_, 10, 0);
            return;
        }
    }
}

QToolButton* ProjectTabBar::scrollBackButton() const { return arrows_->backButton(); }

QToolButton* ProjectTabBar::scrollForwardButton() const { return arrows_->forwardButton(); }

void ProjectTabBar::updateArrows()
{
    // Whether the tabs fit is judged by the room the strip has without the arrows: the strip
    // gets narrower as they show, and must not lose them for that.
    const QScrollBar* bar = tabArea_->horizontalScrollBar();
    const int arrowsRoom = arrows_->isHidden() ? 0 : arrows_->sizeHint().width() + layout()->spacing();
    const bool overflows = bar->maximum() > arrowsRoom;
    if (overflows == arrows_->isHidden()) {
        arrows_->setVisible(overflows);
        // The strip gets another width: the active tab stays in view within it.
        revealActiveTabLater();
    }
    arrows_->setMovable(bar->value() > bar->minimum(), bar->value() < bar->maximum());
}

void ProjectTabBar::scrollTabs(int direction)
{
    // Half the strip at a time, so a tab cut off at its end comes into view whole.
    QScrollBar* bar = tabArea_->horizontalScrollBar();
    bar->setValue(bar->value() + direction * std::max(tabArea_->viewport()->width() / 2, 1));
}

void ProjectTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    revealActiveTabLater();
}

void ProjectTabBar::setGiveFeedback(std::function<void()> giveFeedback)
{
    actions_.giveFeedback = std::move(giveFeedback);
    feedback_->setEnabled(bool(actions_.giveFeedback));
}

ProjectTab* ProjectTabBar::tab(int index) const
{
    return index >= 0 && index < tabCount_ ? tabs_[size_t(index)] : nullptr;
}

void ProjectTabBar::setProjects(const std::vector<PaintProject>& projects, const std::optional<QUuid>& activeProjectID)
{
    const int count = int(projects.size());
    // Tabs are reused by position: the tab whose button is being handled may be the reason
    // for this update (a close), so none is deleted here.
    while (int(tabs_.size()) < count) {
        auto* tab = new ProjectTab(pixels_, tabArea_->widget());
        tabsLayout_->insertWidget(int(tabs_.size()), tab);
        connect(tab, &QAbstractButton::clicked, this, [this, tab] {
            if (actions_.selectProject)
                actions_.selectProject(tab->projectID());
        });
        connect(tab, &ProjectTab::closeClicked, this, [this, tab] {
            if (actions_.closeProject)
                actions_.closeProject(tab->projectID());
        });
        tabs_.push_back(tab);
    }
    for (int i = 0; i < int(tabs_.size()); ++i) {
        ProjectTab* tab = tabs_[size_t(i)];
        if (i >= count) {
            tab->hide();
            continue;
        }
        const PaintProject& project = projects[size_t(i)];
        const bool active = activeProjectID && *activeProjectID == project.id;
        const bool unsaved = actions_.isUnsaved && actions_.isUnsaved(project.id);
        tab->setProject(project, active, unsaved);
        tab->show();
    }
    tabCount_ = count;
    fitTabAreaHeight();
    revealActiveTabLater();
}

void ProjectTabBar::showUpdateState()
{
    const AppUpdateState& state = updates_->state();
    QString title = QStringLiteral("Check for Updates");
    QString symbol = QStringLiteral("arrow.clockwise");
    switch (state.kind) {
    case AppUpdateState::Kind::available:
        title = QStringLiteral("Update Now");
        symbol = QStringLiteral("arrow.down.circle.fill");
        break;
    case AppUpdateState::Kind::checking:
        title = QStringLiteral("Checking\u2026");
        break;
    case AppUpdateState::Kind::installing:
        title = QStringLiteral("Installing\u2026");
        break;
    case AppUpdateState::Kind::failed:
    case AppUpdateState::Kind::idle:
        break;
    }
    update_->setText(title);
    update_->setIcon(SymbolIcons::icon(symbol));
    update_->setEnabled(!updates_->isActionDisabled());
    update_->setToolTip(ViewText::plainToolTip(updates_->helpText()));
}

void ProjectTabBar::fitTabAreaHeight()
{
    // One height whatever the tabs show, and with no tab at all: room for a tab with all its
    // lines and the 8 points above and below it. A bar that grew with its tabs would move the
    // whole workspace under the pointer.
    QWidget* strip = tabArea_->widget();
    strip->layout()->activate();
    const QMargins inset = tabsLayout_->contentsMargins();
    if (tabHeight_ == 0)
        tabHeight_ = ProjectTab::heightWithAllLines(strip->font());
    const int height = std::max(tabHeight_ + inset.top() + inset.bottom(), strip->sizeHint().height());
    tabArea_->setFixedHeight(height);
    setFixedHeight(height);
}

void ProjectTabBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        tabHeight_ = 0;
        fitTabAreaHeight();
    }
}

bool ProjectTabBar::eventFilter(QObject* watched, QEvent* event)
{
    // The strip only scrolls sideways; most mouse wheels only turn up and down.
    if (watched == tabArea_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        int step = 0;
        if (!pixels.isNull())
            step = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
        else
            step = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 2;
        QScrollBar* bar = tabArea_->horizontalScrollBar();
        bar->setValue(bar->value() - step);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}
