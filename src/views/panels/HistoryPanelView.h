#pragma once

#include "models/PaintHistory.h"
#include "views/panels/PanelChrome.h"

#include <QWidget>

#include <functional>
#include <vector>

class HistoryRow;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

struct HistoryPanelActions {
    std::function<void(const QUuid& entryID)> restore;
    std::function<void()> undo;
    std::function<void()> redo;
};

// The floating history panel: every undo step of the active project in recording order, the
// current one highlighted and the redo steps faded; a click on a step restores it, and two
// buttons step back and forth. It shows the history it is given and keeps no state of its own.
// Its height is the designed one unless the workspace gives it less.
class HistoryPanelView : public QWidget {
    Q_OBJECT

public:
    explicit HistoryPanelView(HistoryPanelActions actions, QWidget* parent = nullptr);

    void setHistory(const PaintHistoryState& history);
    const PaintHistoryState& history() const { return history_; }

    int rowCount() const { return int(history_.entries.size()); }
    HistoryRow* row(int index) const;
    QToolButton* undoButton() const { return undo_; }
    QToolButton* redoButton() const { return redo_; }
    QScrollArea* list() const { return list_; }

    // The designed size; the smallest is the layout's minimum, with two rows in view.
    QSize sizeHint() const override { return {panelWidth, panelHeight}; }

    static constexpr int panelWidth = 230;
    static constexpr int panelHeight = 250;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scrollToSelectedLater();
    void scrollToSelected();

    HistoryPanelActions actions_;
    PaintHistoryState history_;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<HistoryRow*> rows_;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    bool scrollPending_ = false;
    PanelChrome::KeptChrome chrome_;
};
