#pragma once

#include "views/settings/IntelligenceSettingsPane.h"
#include "views/settings/PaintSettingsSection.h"

#include <QWidget>

class ProjectStore;
class QListWidget;
class QVBoxLayout;
class SettingsPane;

// The settings window: a sidebar of sections and the selected section's pane. Every control
// takes effect at once; there is no OK or Apply. Only the selected section is the window's own
// state: the values live in the store and the user defaults, so closing loses nothing.
class PaintSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit PaintSettingsView(ProjectStore& store, IntelligenceSettingsPane::URLOpener openURL = {},
                               QWidget* parent = nullptr);

    PaintSettingsSection selection() const { return selection_; }
    void setSelection(PaintSettingsSection section);

    QListWidget* sidebar() const { return sidebar_; }
    // The pane of the current selection, made afresh each time the selection changes.
    SettingsPane* selectedPane() const { return pane_; }

    QSize sizeHint() const override { return {920, 560}; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsPane* makePane(PaintSettingsSection section);

    ProjectStore& store_;
    IntelligenceSettingsPane::URLOpener openURL_;
    PaintSettingsSection selection_ = PaintSettingsSection::canvas;
    QListWidget* sidebar_ = nullptr;
    QVBoxLayout* detail_ = nullptr;
    SettingsPane* pane_ = nullptr;
};
