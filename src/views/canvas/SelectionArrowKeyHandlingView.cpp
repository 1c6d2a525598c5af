#include "views/canvas/SelectionArrowKeyHandlingView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The user is typing: arrow keys move the text cursor there.
bool isTextInput(const QWidget* focus)
{
    if (!focus)
        return false;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus)
        || qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    return combo && combo->isEditable();
}

}

SelectionArrowKeyHandlingView::SelectionArrowKeyHandlingView(QWidget* probe, std::function<void(QSizeF)> onNudge,
                                                             QObject* parent)
    : QObject(parent)
    , probe_(probe)
    , onNudge_(std::move(onNudge))
{
    qApp->installEventFilter(this);
}

SelectionArrowKeyHandlingView::~SelectionArrowKeyHandlingView() { qApp->removeEventFilter(this); }

std::optional<QSizeF> SelectionArrowKeyHandlingView::delta(int key, Qt::KeyboardModifiers modifiers)
{
    const double step = modifiers.testFlag(Qt::ControlModifier) ? 20 : 1;
    switch (key) {
    case Qt::Key_Left: return QSizeF(-step, 0);
    case Qt::Key_Right: return QSizeF(step, 0);
    case Qt::Key_Down: return QSizeF(0, step);
    case Qt::Key_Up: return QSizeF(0, -step);
    default: return std::nullopt;
    }
}

bool SelectionArrowKeyHandlingView::takesKey(QObject* watched, const QKeyEvent* key) const
{
    if (!isEnabled_ || !probe_ || !delta(key->key(), key->modifiers()))
        return false;
    // Ctrl only chooses the larger step; the keypad flag that arrow keys may carry does no harm.
    constexpr Qt::KeyboardModifiers refused = Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->modifiers() & refused)
        return false;
    QWidget* window = probe_->window();
    if (!probe_->isVisible() || !window || QApplication::activeWindow() != window)
        return false;
    // An open menu, pop-up list or dialog, or a menu bar walked with the keyboard, has the keys:
    // the arrows move through it, even while the editor window stays the active one.
    if (QApplication::activePopupWidget() || QWidget::keyboardGrabber())
        return false;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
        return false;
    if (isTextInput(QApplication::focusWidget()))
        return false;
    // The same key press passes the filter once per receiver on its way up: act only once, on
    // the widget of that window it was first sent to.
    return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window;
}

bool SelectionArrowKeyHandlingView::eventFilter(QObject* watched, QEvent* event)
{
    const bool isOverride = event->type() == QEvent::ShortcutOverride;
    if (event->type() != QEvent::KeyPress && !isOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!takesKey(watched, key))
        return false;
    if (isOverride) {
        // Accepting the override keeps a shortcut on the same key from running; the key press
        // that follows is taken below.
        key->accept();
        return true;
    }
    if (onNudge_)
        onNudge_(*delta(key->key(), key->modifiers()));
    return true;
}
