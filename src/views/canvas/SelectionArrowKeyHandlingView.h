#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

// Turns the arrow keys into nudges without holding keyboard focus: while enabled, an arrow key
// press arriving while the probe widget's own window is the active window reports a step of 1
// (20 with Ctrl) in the arrow's direction, y growing downwards, and is consumed before any
// widget or shortcut sees it. Shift, Alt or Meta held, the keyboard focus in a text field, or
// an open menu, pop-up or modal dialog leave the key to the application. Every other key passes on. Auto-repeated presses are
// steps of their own. The filter lives on the application for this object's lifetime.
class SelectionArrowKeyHandlingView : public QObject {
    Q_OBJECT

public:
    SelectionArrowKeyHandlingView(QWidget* probe, std::function<void(QSizeF)> onNudge, QObject* parent = nullptr);
    ~SelectionArrowKeyHandlingView() override;

    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }
    void setOnNudge(std::function<void(QSizeF)> onNudge) { onNudge_ = std::move(onNudge); }

    // The step an arrow key reports with these modifiers; nothing for any other key.
    static std::optional<QSizeF> delta(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesKey(QObject* watched, const QKeyEvent* key) const;

    QPointer<QWidget> probe_;
    std::function<void(QSizeF)> onNudge_;
    bool isEnabled_ = true;
};
