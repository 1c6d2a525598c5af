#pragma once

#include <QWidget>

// The thin upright line between groups of the command bar and before each tool-option group.
class ToolbarDivider : public QWidget {
    Q_OBJECT

public:
    explicit ToolbarDivider(QWidget* parent = nullptr);

    static constexpr int lineHeight = 20;
    static constexpr int sidePadding = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
};
