#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Hears a bare Escape without holding keyboard focus: while enabled, an Escape key press with
// none of Shift, Ctrl, Alt and Meta held, arriving while the probe widget's own window is the
// active window, runs the action and is consumed before any widget or shortcut sees it. Every
// other key event passes on. The filter lives on the application for this object's lifetime.
class EscapeKeyHandlingView : public QObject {
    Q_OBJECT

public:
    EscapeKeyHandlingView(QWidget* probe, std::function<void()> onEscape, QObject* parent = nullptr);
    ~EscapeKeyHandlingView() override;

    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }
    void setOnEscape(std::function<void()> onEscape) { onEscape_ = std::move(onEscape); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> probe_;
    std::function<void()> onEscape_;
    bool isEnabled_ = true;
};
