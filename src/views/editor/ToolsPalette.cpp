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
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto* header = new QLabel(QStringLiteral("Tools"), this);
    header->setTextFormat(Qt::PlainText);
    QFont headerFont = header->font();
    headerFont.setPixelSize(11);
    headerFont.setWeight(QFont::DemiBold);
    header->setFont(headerFont);
    column->addWidget(header);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const std::vector<PaintTool>& order = toolOrder();
    for (size_t index = 0; index < order.size(); ++index) {
        auto* cell = new ToolPaletteButton(order[index], this);
        grid->addWidget(cell, static_cast<int>(index / 2), static_cast<int>(index % 2));
        connect(cell, &QAbstractButton::clicked, this, [this, tool = order[index]] { store_.setSelectedTool(tool); });
        buttons_.push_back(cell);
    }
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addLayout(grid);
    centred->addStretch(1);
    column->addLayout(centred);

    PanelChrome::addShadow(*this);

    connect(&store_, &ProjectStore::selectedToolChanged, this, &ToolsPalette::showSelectedTool);
    showSelectedTool();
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
