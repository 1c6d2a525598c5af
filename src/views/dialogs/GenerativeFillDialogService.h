#pragma once

#include "views/dialogs/GenerativeFillDialogView.h"

class QWidget;

// Opens the "Generative Fill" window. It is free-standing and not modal: the editor stays
// usable while it is open, and each call opens a new, independent window. Returns at once,
// with the window shown; the window deletes itself (and its content) when it closes.
namespace GenerativeFillDialogService {

// The window the command came from is accepted but does not place the dialog: it is centred
// on the screen.
QWidget* present(QWidget* activeWindow, GenerativeFillDialogView::Generate generate);

}
