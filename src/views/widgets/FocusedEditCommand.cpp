/*
 * Looks the command up by name among the focused widget's invokable methods, such as "paste()",
 * and calls it; without a focused widget it returns false.
 */
#include "views/widgets/FocusedEditCommand.h"

#include <QApplication>
#include <QByteArray>
#include <QMetaObject>
#include <QWidget>

namespace FocusedEditCommand {

bool forward(const char* command)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    const QByteArray signature = QByteArray(command) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) < 0)
        return false;
    return QMetaObject::invokeMethod(focus, command);
}

}
