#pragma once

#include "models/ToolVocabulary.h"

#include <QWidget>

#include <vector>

class ProjectStore;
class ToolPaletteButton;

// The floating palette of the nineteen tools, two to a row. A click makes the tool the
// store's selected tool; the selected tool's cell is highlighted. Where the workspace is too
// short for ten rows, the palette takes more cells to a row (in the same order, row by row).
class ToolsPalette : public QWidget {
    Q_OBJECT

public:
    explicit ToolsPalette(ProjectStore& store, QWidget* parent = nullptr);

    // The tools in the order of the grid, row by row, left cell first.
    static const std::vector<PaintTool>& toolOrder();

    ToolPaletteButton* button(PaintTool tool) const;
    const std::vector<ToolPaletteButton*>& buttons() const { return buttons_; }

    int columnCount() const { return columnCount_; }
    // At least two; at most one row of every tool.
    void setColumnCount(int columns);
    // The palette's size with `columns` cells to a row.
    QSize sizeForColumns(int columns) const;
    static int mostColumns();

    static constexpr int panelWidth = 94;
    static constexpr int designedColumns = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelectedTool();
    void placeCells();

    ProjectStore& store_;
    std::vector<ToolPaletteButton*> buttons_;
    class QGridLayout* grid_ = nullptr;
    class QLabel* header_ = nullptr;
    int columnCount_ = designedColumns;
};
