#include "views/dialogs/GuardedDialogWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>

GuardedDialogWindow::GuardedDialogWindow(QWidget* parent)
    : QDialog(parent)
{
    // A titled window with a close button only: not resizable, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void GuardedDialogWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (!escapeAllowed_ || escapeAllowed_())
            close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog's own reject only hides the window; here every way out is a real close.
void GuardedDialogWindow::reject()
{
    close();
}

void GuardedDialogWindow::closeEvent(QCloseEvent* event)
{
    if (closeAllowed_ && !closeAllowed_()) {
        event->ignore();
        return;
    }
    event->accept();
    setResult(QDialog::Rejected);
}
