#pragma once

#include "models/ToolVocabulary.h"

#include <QAbstractButton>

// One cell of the tool palette: the tool's symbol in a 28-point rounded square, white on the
// accent colour while it is the selected tool.
class ToolPaletteButton : public QAbstractButton {
    Q_OBJECT

public:
    ToolPaletteButton(PaintTool tool, QWidget* parent = nullptr);

    PaintTool tool() const { return tool_; }
    void setSelectedTool(bool selected);
    bool isSelectedTool() const { return selected_; }

    QSize sizeHint() const override;

    static constexpr int cellSize = 28;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintTool tool_;
    bool selected_ = false;
};
