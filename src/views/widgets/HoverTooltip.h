#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

class QPropertyAnimation;
class QWidget;
class TooltipBubble;

// Where the bubble sits relative to its control. "Leading" is the left edge in a
// left-to-right layout.
enum class HoverTooltipPlacement { below, above, aboveLeading, aboveTrailing, trailing };

// The delayed hover tooltip: when the pointer rests on a control for two seconds a small bubble
// with a semibold title and a one-sentence description appears next to it, and it fades as soon
// as the pointer leaves. Each entry starts a fresh wait; moving within the control does not.
// Installed on a control, owned by it; the bubble never takes the hover or a click.
class HoverTooltip : public QObject {
    Q_OBJECT

public:
    // Decorates `control` (which owns the returned object) with a bubble.
    static HoverTooltip* install(QWidget* control, const QString& title, const QString& description,
                                 HoverTooltipPlacement placement);
    // The tooltip installed on `control`, if any.
    static HoverTooltip* of(const QWidget* control);

    ~HoverTooltip() override;

    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    HoverTooltipPlacement placement() const { return placement_; }
    void setTexts(const QString& title, const QString& description);

    bool isHovering() const { return hovering_; }
    bool isShowing() const { return showing_; }
    bool hasPendingShow() const { return delay_.isActive(); }
    // The shown bubble window (not one that is fading out), for tests and screenshots.
    QWidget* bubble() const;

    // The bubble's frame in global coordinates for a control occupying `controlRect` (global)
    // and a bubble of `bubbleSize`.
    static QRect bubbleGeometry(const QRect& controlRect, const QSize& bubbleSize, HoverTooltipPlacement placement);

    static constexpr int showDelayMs = 2000;
    static constexpr int fadeInMs = 120;
    static constexpr int fadeOutMs = 80;
    static constexpr int bubbleWidth = 214;
    // Tests shorten the wait; zero or less restores the normal two seconds.
    static void setShowDelayForTesting(int milliseconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HoverTooltip(QWidget* control, const QString& title, const QString& description, HoverTooltipPlacement placement);
    void updateHoverTask(bool hovering);
    void showBubble();
    void hideBubble(bool animated);

    QWidget* control_;
    QString title_;
    QString description_;
    HoverTooltipPlacement placement_;
    bool hovering_ = false;
    bool showing_ = false;
    QTimer delay_;
    QPointer<TooltipBubble> bubble_;
    QPointer<QPropertyAnimation> fade_;
};
