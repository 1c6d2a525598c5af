#pragma once

#include "views/editor/QuickToolbarCommands.h"

#include <QWidget>

#include <vector>

class ProjectStore;
class QuickToolbarToolOptions;
class ToolbarIconButton;

// The editor's command bar: one row of icon buttons for the file, clipboard, image, history and
// view commands, followed by the options of the selected tool. It keeps no state: every
// button's enablement and highlight follow the store, and every button sends its command to the
// store or, through the installed commands, to the window coordinator.
class QuickToolbarView : public QWidget {
    Q_OBJECT

public:
    QuickToolbarView(ProjectStore& store, QuickToolbarCommands commands, QWidget* parent = nullptr);

    // Replaces the coordinator's commands; buttons whose command is missing are disabled.
    void setCommands(QuickToolbarCommands commands);
    const QuickToolbarCommands& commands() const { return commands_; }

    // The buttons left to right; a title names one ("Save", "Toggle Pixel Grid").
    const std::vector<ToolbarIconButton*>& buttons() const { return buttons_; }
    ToolbarIconButton* button(const QString& title) const;
    QuickToolbarToolOptions* toolOptions() const { return toolOptions_; }

    bool canUndo() const;
    bool canRedo() const;

    static constexpr int barHeight = 34;
    static constexpr int horizontalPadding = 10;
    static constexpr int spacing = 5;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ToolbarIconButton* addButton(const char* title, const char* systemImage, const char* helpDescription,
                                 void (QuickToolbarView::*action)());
    void refresh();
    void layOutContent();

    void createNewProject();
    void openProjectFromPanel();
    void save();
    void openSettings();
    void cut();
    void copy();
    void paste();
    void resizeImage();
    void alignObject();
    void colorRemoval();
    void generativeFill();
    void trimWhitespace();
    void undo();
    void redo();
    void togglePixelGrid();

    ProjectStore& store_;
    QuickToolbarCommands commands_;
    std::vector<ToolbarIconButton*> buttons_;
    QuickToolbarToolOptions* toolOptions_ = nullptr;
    QWidget* content_ = nullptr;
};
