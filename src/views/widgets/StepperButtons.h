#pragma once

class QToolButton;
class QWidget;

// The small up/down pair beside a number field: auto-repeating, never taking the focus from
// the field. Returns the column holding both; `up` and `down` receive the buttons.
QWidget* makeStepperButtons(QWidget* parent, QToolButton*& up, QToolButton*& down);
