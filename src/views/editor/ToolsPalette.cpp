/*
 * Builds a panel of tool cells from one ordered list and keeps it in step with the store. A click
 * only writes the tool to the store; the highlight is set from the store's selection in
 * showSelectedTool, which the store's signal triggers, so a selection made elsewhere shows in the
 * same way. The column count decides both where the cells lie and how wide the panel is.
 * sizeForColumns works out a size without changing anything, while setColumnCount applies one.
 */
#include "views/editor/ToolsPalette.h"

#include "stores/ProjectStore.h"
#include "views/editor/ToolPaletteButton.h"
#include "views/panels/PanelChrome.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int padding = 8;
constexpr int headerSpacing = 8;
constexpr int cellSpacing = 6;

}

const std::vector<PaintTool>& ToolsPalette::toolOrder()
{
    // The vocabulary lists the offered tools in palette order, row by row.
    return enumAllCases<PaintTool>();
}

ToolsPalette::ToolsPalette(ProjectStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(headerSpacing);

    header_ = new QLabel(QStringLiteral("Tools"), this);
    header_->setTextFormat(Qt::PlainText);
    QFont headerFont = header_->font();
    headerFont.setPixelSize(11);
    headerFont.setWeight(QFont::DemiBold);
    header_->setFont(headerFont);
    column->addWidget(header_);

    grid_ = new QGridLayout;
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(cellSpacing);
    grid_->setVerticalSpacing(cellSpacing);
    for (PaintTool tool : toolOrder()) {
        auto* cell = new ToolPaletteButton(tool, this);
        // The tool is captured by value, because the loop variable is gone by the time of a click.
        connect(cell, &QAbstractButton::clicked, this, [this, tool] { store_.setSelectedTool(tool); });
        buttons_.push_back(cell);
    }
    // Needs grid_ and the filled buttons_; columnCount_ still holds designedColumns here.
    placeCells();
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addLayout(grid_);
    centred->addStretch(1);
    column->addLayout(centred);
    column->addStretch(1);

    PanelChrome::addShadow(*this);

    connect(&store_, &ProjectStore::selectedToolChanged, this, &ToolsPalette::showSelectedTool);
    showSelectedTool();
}

int ToolsPalette::mostColumns() { return int(toolOrder().size()); }

QSize ToolsPalette::sizeForColumns(int columns) const
{
    // std::clamp needs its upper limit to be no less than its lower one, so the tool list must
    // hold at least two tools.
    columns = std::clamp(columns, designedColumns, mostColumns());
    // Rounds up so that a partly filled last row counts: nineteen tools in 3 columns give (19 + 2)
    // / 3 = 7 rows.
    const int rows = (mostColumns() + columns - 1) / columns;
    const int cell = ToolPaletteButton::cellSize;
    const int gridWidth = columns * cell + (columns - 1) * cellSpacing;
    const int gridHeight = rows * cell + (rows - 1) * cellSpacing;
    // Two columns keep the designed width, a little wider than the grid.
    const int width = columns == designedColumns ? panelWidth : gridWidth + 2 * padding;
    return {width, 2 * padding + header_->sizeHint().height() + headerSpacing + gridHeight};
}

void ToolsPalette::setColumnCount(int columns)
{
    columns = std::clamp(columns, designedColumns, mostColumns());
    if (columns == columnCount_)
        return;
    // Stored before placeCells, which reads it to work out rows and columns.
    columnCount_ = columns;
    placeCells();
    setFixedWidth(sizeForColumns(columns).width());
    updateGeometry();
}

void ToolsPalette::placeCells()
{
    // Removing takes a cell out of the layout only; the button stays a child of the palette and
    // keeps its connection.
    for (ToolPaletteButton* cell : buttons_)
        grid_->removeWidget(cell);
    // With 3 columns, index 7 lands in row 7 / 3 = 2, column 7 % 3 = 1.
    for (size_t index = 0; index < buttons_.size(); ++index)
        grid_->addWidget(buttons_[index], int(index) / columnCount_, int(index) % columnCount_);
}

ToolPaletteButton* ToolsPalette::button(PaintTool tool) const
{
    for (ToolPaletteButton* cell : buttons_)
        if (cell->tool() == tool)
            return cell;
    return nullptr;
}

void ToolsPalette::showSelectedTool()
{
    // The legacy tools have no cell: while one of them is selected nothing is highlighted.
    for (ToolPaletteButton* cell : buttons_)
        cell->setSelectedTool(cell->tool() == store_.selectedTool());
}

void ToolsPalette::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94f);
    painter.fillPath(shape, fill);
}
