#pragma once

#include "models/ToolVocabulary.h"

#include <QWidget>

#include <vector>

class ProjectStore;
class ToolPaletteButton;

// The floating palette of the nineteen tools, two to a row. A click makes the tool the
// store's selected tool; the selected tool's cell is highlighted.
class ToolsPalette : public QWidget {
    Q_OBJECT

public:
    explicit ToolsPalette(ProjectStore& store, QWidget* parent = nullptr);

    // The tools in the order of the grid, row by row, left cell first.
    static const std::vector<PaintTool>& toolOrder();

    ToolPaletteButton* button(PaintTool tool) const;
    const std::vector<ToolPaletteButton*>& buttons() const { return buttons_; }

    static constexpr int panelWidth = 94;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelectedTool();

    ProjectStore& store_;
    std::vector<ToolPaletteButton*> buttons_;
};
