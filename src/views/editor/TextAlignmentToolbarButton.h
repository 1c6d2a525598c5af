#pragma once

#include "models/ToolVocabulary.h"

#include <QAbstractButton>
#include <QString>

// One of the text tool's three alignment buttons: its alignment's symbol, highlighted while it
// is the chosen alignment. A click chooses its alignment, also when it is chosen already.
class TextAlignmentToolbarButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TextAlignmentToolbarButton(CanvasTextAlignment alignment, QWidget* parent = nullptr);

    CanvasTextAlignment alignment() const { return alignment_; }
    bool isSelectedAlignment() const { return isSelected_; }
    // Highlights the button when `selection` is its alignment.
    void showSelection(CanvasTextAlignment selection);

    static QString symbolName(CanvasTextAlignment alignment);
    static QString title(CanvasTextAlignment alignment);
    static QString helpDescription(CanvasTextAlignment alignment);

    QSize sizeHint() const override;

    static constexpr int side = 24;
    static constexpr int symbolSize = 14;

signals:
    void chosen(CanvasTextAlignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasTextAlignment alignment_;
    bool isSelected_ = false;
};
