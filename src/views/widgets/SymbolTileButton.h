#pragma once

#include <QAbstractButton>

// A 36 × 36 square button showing one symbol, the choices of the align and anchor grids:
// lightly filled and outlined in the secondary colour, or tinted and outlined in the accent
// colour while it is the current choice. Its help text is the choice's title.
class SymbolTileButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolTileButton(const QString& symbolName, const QString& helpTitle, QWidget* parent = nullptr);

    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    QString symbolName() const { return symbolName_; }

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    bool current_ = false;
};
