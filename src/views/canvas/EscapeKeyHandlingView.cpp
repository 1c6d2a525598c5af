#include "views/canvas/EscapeKeyHandlingView.h"

#include <QApplication>
#include <QKeyEvent>

EscapeKeyHandlingView::EscapeKeyHandlingView(QWidget* probe, std::function<void()> onEscape, QObject* parent)
    : QObject(parent)
    , probe_(probe)
    , onEscape_(std::move(onEscape))
{
    qApp->installEventFilter(this);
}

EscapeKeyHandlingView::~EscapeKeyHandlingView() { qApp->removeEventFilter(this); }

bool EscapeKeyHandlingView::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut is looked up before the key press is delivered: consuming the override event
    // keeps a menu's Escape shortcut from running too.
    const bool isOverride = event->type() == QEvent::ShortcutOverride;
    if (event->type() != QEvent::KeyPress && !isOverride)
        return false;
    if (!isEnabled_ || !probe_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->modifiers() & held)
        return false;
    QWidget* window = probe_->window();
    if (!probe_->isVisible() || !window || QApplication::activeWindow() != window)
        return false;
    // The same key press passes the filter once per receiver on its way up: act only once,
    // on the widget it was first sent to.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window)
        return false;
    if (isOverride) {
        // An accepted override keeps the shortcut map from running a shortcut; the key press
        // that follows is taken below.
        key->accept();
        return true;
    }
    if (onEscape_)
        onEscape_();
    return true;
}
