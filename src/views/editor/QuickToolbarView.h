#pragma once

#include "views/editor/QuickToolbarCommands.h"

#include <QWidget>

#include <vector>

class ProjectStore;
class QuickToolbarToolOptions;
class ScrollArrows;
class QToolButton;
class ToolbarIconButton;

// The editor's command bar: one row of icon buttons for the file, clipboard, image, history and
// view commands, followed by the options of the selected tool. It keeps no state: every
// button's enablement and highlight follow the store, and every button sends its command to the
// store or, through the installed commands, to the window coordinator. Where the window is too
// narrow for the whole row (a scaled screen), two arrow buttons at the bar's end scroll it, as
// does the mouse wheel over the bar, so the controls cut off at the end stay within reach.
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
    // Shown only while the row does not fit.
    QToolButton* scrollBackButton() const;
    QToolButton* scrollForwardButton() const;
    // How far the row is scrolled, from 0 (its start in view).
    int scrollOffset() const { return scrollOffset_; }
    // The part of the bar the row shows, between its start and the arrow buttons.
    QRect rowArea() const;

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
    void wheelEvent(QWheelEvent* event) override;

private:
    ToolbarIconButton* addButton(const char* title, const char* systemImage, const char* helpDescription,
                                 void (QuickToolbarView::*action)());
    void refresh();
    void layOutContent();
    void scrollBy(int distance);
    int scrollStep() const;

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
    ScrollArrows* scroller_ = nullptr;
    int scrollOffset_ = 0;
};
