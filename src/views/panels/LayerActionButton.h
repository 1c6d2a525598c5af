#pragma once

#include "views/widgets/HoverTooltip.h"

#include <QAbstractButton>

// An icon button of the layers panel's button row: the symbol in the accent colour, faded
// while disabled, on a light accent wash while the pointer is over it; the hover tooltip
// explains it.
class LayerActionButton : public QAbstractButton {
    Q_OBJECT

public:
    LayerActionButton(QString title, QString description, QString symbolName, HoverTooltipPlacement tooltipPlacement,
                      QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    const QString& symbolName() const { return symbolName_; }
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;

    static constexpr int buttonWidth = 28;
    static constexpr int buttonHeight = 26;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString title_;
    QString description_;
    QString symbolName_;
    bool hovering_ = false;
};
