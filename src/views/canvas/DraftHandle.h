#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

// A small handle of a draft on the canvas (a shape's resize squares, the text area's move and
// resize grips). The widget is the hit area; the visible mark is centred in it. A drag begins
// once the pointer has moved the minimum distance from the press and reports the pointer's
// whole travel since the press, in screen points, so the result does not depend on how many
// moves arrive or on the handle moving with the draft.
class DraftHandle : public QWidget {
    Q_OBJECT

public:
    enum class Look {
        square,  // white square with an accent border
        rounded, // accent-filled rounded rectangle
    };

    DraftHandle(Look look, QSizeF markSize, double hitMargin, double minimumDistance, QWidget* parent);

    // Centres the hit area on a point of the parent.
    void centreOn(QPointF point);
    QSizeF markSize() const { return markSize_; }
    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    // The hover tooltip, shown below the handle.
    void setTooltip(const QString& title, const QString& description);

    std::function<void(QPointF translation, Qt::KeyboardModifiers modifiers)> onChanged;
    // The drag is over: at its release, or when the handle is hidden under it.
    std::function<void()> onEnded;
    // The press is over, dragged or not: after onEnded when it became a drag.
    std::function<void()> onReleased;

    // The left button went down on the handle and is still held.
    bool isHeld() const { return pressed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A hidden handle gets no release: its press ends here.
    void hideEvent(QHideEvent* event) override;

private:
    void endPress();

    Look look_;
    QSizeF markSize_;
    double hitMargin_;
    double minimumDistance_;
    QString title_;
    QString description_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressGlobal_;
};
