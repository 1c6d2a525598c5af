/*
 * Waits while the pointer rests on a control, then shows a title and description in a small window
 * of its own. The control's enter event starts delay_, whose timeout calls showBubble; a leave
 * event fades the bubble out, and hiding the control removes it at once. While a bubble is up, the
 * same object also filters the whole application's events, so that a press or a popup elsewhere
 * ends it. showing_ is true from showBubble until hideBubble, so a bubble that is fading out no
 * longer counts.
 */
#include "views/widgets/HoverTooltip.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// One value shared by all tooltips. Zero, the initial value, or less means that the normal
// showDelayMs applies.
int& showDelayOverride()
{
    static int milliseconds = 0;
    return milliseconds;
}

constexpr int horizontalPadding = 9;
constexpr int verticalPadding = 7;
constexpr int lineSpacing = 3;
constexpr qreal cornerRadius = 7;

// A font sized in pixels reports no point size (-1), so 10 stands in for it. The result has a
// floor of 6.5: a base of 10 made 2 smaller gives 8, but a base of 8 gives 6.5 instead of 6.
QFont captionFont(const QFont& base, int smaller, QFont::Weight weight)
{
    QFont font = base;
    const qreal points = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    font.setPointSizeF(std::max<qreal>(6.5, points - smaller));
    font.setWeight(weight);
    return font;
}

}

// The bubble: a borderless window above everything, which the pointer passes through.
class TooltipBubble : public QWidget {
public:
    TooltipBubble(const QString& title, const QString& description)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                               | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QStringLiteral("Sablecrest.HoverTooltipBubble"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Closing the window deletes it, which is how a bubble that has been let go to fade out is
        // freed.
        setAttribute(Qt::WA_DeleteOnClose);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
        layout->setSpacing(lineSpacing);

        // 214 less 9 of padding on both sides leaves 196 for the text.
        const int textWidth = HoverTooltip::bubbleWidth - 2 * horizontalPadding;
        titleLabel_ = new QLabel(this);
        titleLabel_->setTextFormat(Qt::PlainText);
        titleLabel_->setFont(captionFont(font(), 1, QFont::DemiBold));
        // One line: a long title is cut rather than wrapped.
        titleLabel_->setText(QFontMetrics(titleLabel_->font()).elidedText(title, Qt::ElideRight, textWidth));
        titleLabel_->setForegroundRole(QPalette::ToolTipText);

        descriptionLabel_ = new QLabel(this);
        descriptionLabel_->setTextFormat(Qt::PlainText);
        descriptionLabel_->setFont(captionFont(font(), 2, QFont::Normal));
        descriptionLabel_->setWordWrap(true);
        descriptionLabel_->setText(description);
        // Dims the description by making its text colour partly transparent, in this label's
        // palette alone.
        QPalette secondary = descriptionLabel_->palette();
        QColor dimmed = secondary.color(QPalette::WindowText);
        dimmed.setAlphaF(0.62f);
        secondary.setColor(QPalette::WindowText, dimmed);
        descriptionLabel_->setPalette(secondary);

        layout->addWidget(titleLabel_);
        layout->addWidget(descriptionLabel_);

        // Exactly 214 wide; the height follows the wrapped description.
        setFixedWidth(HoverTooltip::bubbleWidth);
        // Works only once both texts and fonts are set, because the wrapped description decides
        // the height. The mask below and the placing in showBubble rely on this final size.
        setFixedHeight(layout->heightForWidth(HoverTooltip::bubbleWidth));

        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        // Cuts the window itself to the rounded shape, so its corners do not show as a filled
        // square.
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(frame, cornerRadius, cornerRadius);
        painter.fillPath(outline, palette().color(QPalette::Base));
        QColor separator = palette().color(QPalette::WindowText);
        separator.setAlphaF(0.18f);
        painter.setPen(QPen(separator, 1));
        painter.drawPath(outline);
    }

private:
    QLabel* titleLabel_ = nullptr;
    QLabel* descriptionLabel_ = nullptr;
};

// Installing again on the same control updates the existing tooltip, so events are not handled by
// two of them. A new placement takes effect the next time a bubble is shown.
HoverTooltip* HoverTooltip::install(QWidget* control, const QString& title, const QString& description,
                                    HoverTooltipPlacement placement)
{
    if (HoverTooltip* existing = of(control)) {
        existing->placement_ = placement;
        existing->setTexts(title, description);
        return existing;
    }
    return new HoverTooltip(control, title, description, placement);
}

HoverTooltip* HoverTooltip::of(const QWidget* control)
{
    // Looks at direct children alone: a tooltip belonging to a widget nested inside the control is
    // not the control's own.
    return control ? control->findChild<HoverTooltip*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The control becomes the parent and so deletes the tooltip with itself; it must not be null, as
// its events are filtered from here on.
HoverTooltip::HoverTooltip(QWidget* control, const QString& title, const QString& description,
                           HoverTooltipPlacement placement)
    : QObject(control)
    , control_(control)
    , title_(title)
    , description_(description)
    , placement_(placement)
{
    delay_.setSingleShot(true);
    connect(&delay_, &QTimer::timeout, this, [this] {
        // A pointer that left just before the wait ended never brings the bubble up.
        if (hovering_)
            showBubble();
    });
    control->installEventFilter(this);
}

// The bubble has no parent widget, so one still up is deleted here. One that is already fading out
// is no longer held in bubble_ and closes by itself.
HoverTooltip::~HoverTooltip()
{
    qApp->removeEventFilter(this);
    if (bubble_)
        delete bubble_.data();
}

void HoverTooltip::setTexts(const QString& title, const QString& description)
{
    title_ = title;
    description_ = description;
    // The bubble's text and height are fixed when it is built, so a showing one is replaced, not
    // changed.
    if (showing_) {
        hideBubble(false);
        showBubble();
    }
}

QWidget* HoverTooltip::bubble() const { return bubble_.data(); }

void HoverTooltip::setShowDelayForTesting(int milliseconds) { showDelayOverride() = milliseconds; }

// The 32 is measured from the control's far edge. A control at left 100, top 500, sized 40 × 28,
// with a bubble of 214 × 60, has centredX = 100 + (40 - 214) / 2 = 13. Below, the bubble starts at
// 532, 4 under the control; above, it starts at 500 + 28 - 60 - 32 = 436 and ends 4 over it.
QRect HoverTooltip::bubbleGeometry(const QRect& control, const QSize& size, HoverTooltipPlacement placement)
{
    const int centredX = control.left() + (control.width() - size.width()) / 2;
    const int aboveY = control.top() + control.height() - size.height() - 32;
    switch (placement) {
    case HoverTooltipPlacement::below:
        return {QPoint(centredX, control.top() + 32), size};
    case HoverTooltipPlacement::above:
        return {QPoint(centredX, aboveY), size};
    case HoverTooltipPlacement::aboveLeading:
        return {QPoint(control.left(), aboveY), size};
    case HoverTooltipPlacement::aboveTrailing:
        return {QPoint(control.left() + control.width() - size.width(), aboveY), size};
    case HoverTooltipPlacement::trailing:
        return {QPoint(control.left() + 34, control.top() + (control.height() - size.height()) / 2), size};
    }
    return {QPoint(centredX, control.top() + 32), size};
}

bool HoverTooltip::eventFilter(QObject* watched, QEvent* event)
{
    // Reached through the application-wide filter, which is installed while a bubble shows.
    if (showing_ && watched != control_) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        // The type has to be exactly Popup, so a tooltip window appearing does not count.
        const bool popupShown = event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->windowType() == Qt::Popup;
        if (press || popupShown) {
            // With the flag cleared and the wait stopped, the bubble stays away until the pointer
            // enters the control again.
            hovering_ = false;
            delay_.stop();
            hideBubble(false);
        }
        // The event goes on to its target: the click that ends the bubble still does its work.
        return false;
    }
    if (watched == control_) {
        switch (event->type()) {
        case QEvent::Enter:
            hovering_ = true;
            updateHoverTask(true);
            break;
        case QEvent::Leave:
            hovering_ = false;
            updateHoverTask(false);
            break;
        case QEvent::Hide:
            // The control went away: no bubble now and none later; the hover flag stays.
            delay_.stop();
            hideBubble(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverTooltip::updateHoverTask(bool hovering)
{
    // Each change starts from a stopped timer, so leaving cancels a wait and entering again begins
    // a full one.
    delay_.stop();
    if (hovering)
        delay_.start(showDelayOverride() > 0 ? showDelayOverride() : showDelayMs);
    else
        hideBubble(true);
}

void HoverTooltip::showBubble()
{
    // Nothing explains a control while one of its menus is open.
    if (showing_ || !control_->isVisible() || QApplication::activePopupWidget())
        return;
    if (bubble_)
        delete bubble_.data();
    auto* bubble = new TooltipBubble(title_, description_);
    bubble_ = bubble;
    // The bubble is a window of its own, so the control's rectangle is needed in screen
    // coordinates.
    const QRect controlRect(control_->mapToGlobal(QPoint(0, 0)), control_->size());
    bubble->setGeometry(bubbleGeometry(controlRect, bubble->size(), placement_));
    // Set before show(), so the bubble does not flash at full strength ahead of the fade.
    bubble->setWindowOpacity(0.0);
    bubble->show();
    showing_ = true;
    // A click or an opening menu ends the bubble: a menu takes the pointer, so the control never
    // hears that it was left and the bubble would outlast the menu.
    qApp->installEventFilter(this);

    // The bubble owns its animation, so deleting it mid-fade takes the animation along.
    auto* fade = new QPropertyAnimation(bubble, "windowOpacity", bubble);
    fade->setDuration(fadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// May be called when nothing is showing: it then just clears the flag and the filter.
void HoverTooltip::hideBubble(bool animated)
{
    showing_ = false;
    qApp->removeEventFilter(this);
    if (!bubble_)
        return;
    // Ends a running fade-in first, or two animations would set the same opacity.
    if (fade_)
        fade_->stop();
    if (!animated) {
        delete bubble_.data();
        return;
    }
    TooltipBubble* bubble = bubble_.data();
    auto* fade = new QPropertyAnimation(bubble, "windowOpacity", bubble);
    fade->setDuration(fadeOutMs);
    // Starts from the present opacity, so a bubble left halfway through its fade-in does not jump
    // to full strength.
    fade->setStartValue(bubble->windowOpacity());
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QPropertyAnimation::finished, bubble, &QWidget::close);
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // A new entry starts a new bubble; this one only finishes fading.
    bubble_ = nullptr;
}
