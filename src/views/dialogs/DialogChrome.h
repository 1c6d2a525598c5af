#pragma once

#include <QColor>
#include <QString>

#include <cmath>

class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QWidget;

// The parts every editing dialog shares: the header row of a blue symbol beside the title,
// the divider and the bottom row of a confirming and a cancelling button.
namespace DialogChrome {

inline const QColor headerSymbolColour{0x0A, 0x84, 0xFF};

// Symbol and title (semibold) with 10 pixels between them, kept at the leading edge.
QHBoxLayout* headerRow(QWidget* parent, const QString& symbolName, const QString& title);

QFrame* divider(QWidget* parent);

struct ButtonRow {
    QHBoxLayout* layout = nullptr;
    QPushButton* confirm = nullptr;
    QPushButton* cancel = nullptr;
};

// Flexible space, then the confirming button (the default: Return presses it) and Cancel,
// both `buttonWidth` wide.
ButtonRow buttonRow(QWidget* parent, const QString& confirmTitle, int buttonWidth);

// A whole pixel count: rounded to the nearest integer with halves away from zero and raised
// to at least 1; a value that is not a number becomes 1. No upper limit.
inline double wholeAtLeastOne(double value)
{
    if (std::isnan(value))
        return 1;
    const double rounded = std::round(value);
    return rounded < 1 ? 1 : rounded;
}

// At least 1, also for a value that is not a number; not rounded.
inline double atLeastOne(double value)
{
    if (std::isnan(value))
        return 1;
    return value < 1 ? 1 : value;
}

}
