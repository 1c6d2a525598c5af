#pragma once

#include "models/SablecrestPlugin.h"

#include <QWidget>

#include <functional>

class PluginSymbolTile;
class QLabel;
class QPushButton;

// The wide panel above the library's grid that presents the featured plugin with its full
// description and one action: Install, or Run Plugin once installed (always enabled; the
// store explains when no project is open).
class FeaturedPluginView : public QWidget {
    Q_OBJECT

public:
    FeaturedPluginView(SablecrestPlugin plugin, bool isInstalled, std::function<void()> install,
                       std::function<void()> run, QWidget* parent = nullptr);

    const SablecrestPlugin& plugin() const { return plugin_; }
    PluginSymbolTile* tile() const { return tile_; }
    QLabel* detailsLabel() const { return details_; }
    QLabel* versionLine() const { return version_; }
    QPushButton* actionButton() const { return action_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SablecrestPlugin plugin_;
    PluginSymbolTile* tile_ = nullptr;
    QLabel* details_ = nullptr;
    QLabel* version_ = nullptr;
    QPushButton* action_ = nullptr;
};
