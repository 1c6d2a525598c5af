#pragma once

class QToolButton;
class QWidget;

// The small up/down pair beside a number field: auto-repeating, never taking the focus from
// the field. Returns the column holding both; `up` and `down` receive the buttons.
QWidget* makeStepperButtons(QWidget* parent, QToolButton*& up, QToolButton*& down);

// Where one click of the stepper takes a value: delta away, within [minimum, maximum]; a value
// that is not a finite number (an empty field) steps from the minimum.
double steppedValue(double value, double delta, double minimum, double maximum);
