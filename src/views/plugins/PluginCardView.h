#pragma once

#include "models/SablecrestPlugin.h"

#include <QWidget>

#include <functional>

class PluginSymbolTile;
class QLabel;
class QPushButton;
class QToolButton;

// One plugin of the library's grid: its tile, title, tagline and category, and one action:
// Install, or Run for an installed plugin, which also offers Uninstall in a small menu. Holds
// no state: the library builds new cards whenever what they show changes.
class PluginCardView : public QWidget {
    Q_OBJECT

public:
    PluginCardView(SablecrestPlugin plugin, bool isInstalled, bool canRun, std::function<void()> install,
                   std::function<void()> uninstall, std::function<void()> run, QWidget* parent = nullptr);

    const SablecrestPlugin& plugin() const { return plugin_; }
    bool isInstalled() const { return isInstalled_; }

    PluginSymbolTile* tile() const { return tile_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* installedMark() const { return installedMark_; }
    QLabel* taglineLabel() const { return tagline_; }
    // Null unless the plugin is installed.
    QToolButton* menuButton() const { return menuButton_; }
    // "Run" or "Install".
    QPushButton* actionButton() const { return action_; }

    static constexpr int minimumCardHeight = 206;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SablecrestPlugin plugin_;
    bool isInstalled_;
    PluginSymbolTile* tile_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* installedMark_ = nullptr;
    QLabel* tagline_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QPushButton* action_ = nullptr;
};
