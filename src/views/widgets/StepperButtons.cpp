/*
 * Builds the arrow pair for a number field and computes the value a click leads to; connecting the
 * two is left to the caller.
 */
#include "views/widgets/StepperButtons.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QWidget* makeStepperButtons(QWidget* parent, QToolButton*& up, QToolButton*& down)
{
    auto* stepper = new QWidget(parent);
    auto* column = new QVBoxLayout(stepper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    up = new QToolButton(stepper);
    up->setArrowType(Qt::UpArrow);
    down = new QToolButton(stepper);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up, down}) {
        button->setAutoRepeat(true);
        button->setFixedSize(20, 12);
        button->setFocusPolicy(Qt::NoFocus);
        column->addWidget(button);
    }
    return stepper;
}

double steppedValue(double value, double delta, double minimum, double maximum)
{
    // An empty field with minimum 1 and delta 1 gives 2, while 9.5 plus 1 stops at a maximum of
    // 10. The clamp needs minimum <= maximum.
    const double current = std::isfinite(value) ? value : minimum;
    return std::clamp(current + delta, minimum, maximum);
}
