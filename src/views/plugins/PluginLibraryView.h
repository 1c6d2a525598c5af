#pragma once

#include "views/plugins/PluginLibraryFilter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class FeaturedPluginView;
class PluginCardView;
class PluginLibraryService;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
#include <QMessageBox>
class QScrollArea;

// The plugin library window's content: a sidebar of filters (Discover, Installed with its
// count, the categories), a search field, and a scrolling pane with the featured panel, a
// header and the grid of plugin cards. It installs and removes through the library service and
// hands runs to `runPlugin`; everything it shows is derived afresh from the service, the
// selection and the search whenever one of them changes.
class PluginLibraryView : public QWidget {
    Q_OBJECT

public:
    // canRun: whether a project is active, so an installed plugin can run.
    PluginLibraryView(PluginLibraryService& plugins, std::function<bool()> canRun,
                      std::function<void(const QString&)> runPlugin, QWidget* parent = nullptr);

    const PluginLibraryFilter& selection() const { return selection_; }
    void setSelection(const PluginLibraryFilter& filter);
    QString searchText() const;
    void setSearchText(const QString& text);
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    void install(const SablecrestPlugin& plugin);
    void uninstall(const SablecrestPlugin& plugin);

    // What is on screen now.
    QListWidget* sidebar() const { return sidebar_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* installedBadge() const { return badge_; }
    FeaturedPluginView* featuredPanel() const { return featured_; }
    QLabel* sectionTitleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* countLabel() const { return count_; }
    // Null while the grid shows.
    QWidget* emptyStateView() const { return empty_; }
    QLabel* emptyStateTitle() const { return emptyTitle_; }
    const std::vector<PluginCardView*>& cards() const { return cards_; }
    // The error alert while it shows.
    QMessageBox* errorAlert() const { return alert_; }

    // Re-derives every part of the pane.
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildHeader(QWidget* parent, size_t count);
    QWidget* buildEmptyState(QWidget* parent);
    void layOutCards();
    void showError(const QString& message);
    void updateBadge();

    PluginLibraryService& plugins_;
    std::function<bool()> canRun_;
    std::function<void(const QString&)> runPlugin_;
    PluginLibraryFilter selection_;
    std::optional<QString> errorMessage_;
    std::vector<std::optional<PluginLibraryFilter>> rowFilters_;

    QListWidget* sidebar_ = nullptr;
    QLabel* badge_ = nullptr;
    QLineEdit* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    FeaturedPluginView* featured_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QGridLayout* grid_ = nullptr;
    int gridColumns_ = 0;
    std::vector<PluginCardView*> cards_;
    QPointer<QMessageBox> alert_;
};
