/*
 * Lays out and paints scroll bars as a rounded knob on a flat or see-through track, leaving other
 * controls to the proxied style. The geometry is computed in one place, subControlRect, from the
 * option's range, page step and slider position. drawComplexControl asks it for the knob and only
 * then applies the insets, so the painted knob follows the same rectangle that the style reports.
 * Nothing is remembered between calls except the track kind fixed at construction.
 */
#include "views/canvas/CanvasScrollBarStyle.h"

#include "views/panels/PanelChrome.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdint>

namespace {

// The knob's margin from the bar's long edges, and from the ends of the track.
constexpr int knobInset = 3;
constexpr int knobEndInset = 2;

}

CanvasScrollBarStyle::CanvasScrollBarStyle(QObject* parent, Track track)
    : QProxyStyle()
    , track_(track)
{
    // QProxyStyle's constructor takes a base style, not a parent, so the parent is set here; a
    // parent given then owns and deletes this style.
    setParent(parent);
}

// Splits the bar along its length into page area, knob and page area, which meet without gaps; the
// groove is the whole bar.
QRect CanvasScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                           SubControl subControl, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect area = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? area.width() : area.height();
    // The knob's share of the track is the page's share of the whole, but never below the style's
    // smallest knob.
    const std::int64_t range = std::int64_t(bar->maximum) - bar->minimum;
    // With an empty range the knob fills the track, and both page areas are empty.
    int knob = length;
    if (range > 0) {
        const std::int64_t page = std::max(bar->pageStep, 1);
        // A 200-pixel bar with range 0 to 300 and page 100 gets a knob of 200 * 100 / 400 = 50
        // pixels. The 64-bit arithmetic keeps wide ranges from overflowing.
        knob = int(std::int64_t(length) * page / (range + page));
        knob = std::max(knob, proxy()->pixelMetric(PM_ScrollBarSliderMin, bar, widget));
        // Applied after the minimum, so on a track shorter than the smallest knob the length left
        // for travel is zero, not negative.
        knob = std::min(knob, length);
    }
    // The knob travels over length - knob: in the example above, position 150 of 300 puts its
    // start at 75 of 150, leaving 75 pixels on each side.
    const int start =
        sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - knob, bar->upsideDown);
    const auto along = [&](int from, int extent) {
        return horizontal ? QRect(area.x() + from, area.y(), extent, area.height())
                          : QRect(area.x(), area.y() + from, area.width(), extent);
    };
    switch (subControl) {
    case SC_ScrollBarGroove:
        return area;
    case SC_ScrollBarSlider:
        return along(start, knob);
    case SC_ScrollBarSubPage:
        return along(0, start);
    case SC_ScrollBarAddPage:
        return along(start + knob, length - start - knob);
    default:
        // No arrow buttons, and no first and last buttons.
        return {};
    }
}

void CanvasScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                              QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPalette& palette = bar->palette;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect area = bar->rect;
    // The insets affect only the painting; the rectangle from subControlRect still spans the bar's
    // full thickness.
    QRectF knob = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    knob = horizontal ? knob.adjusted(knobEndInset, knobInset, -knobEndInset, -knobInset)
                      : knob.adjusted(knobInset, knobEndInset, -knobInset, -knobEndInset);
    // The insets can use up a thin bar: at 6 pixels thick, 3 from each side leave nothing to draw.
    const bool showsKnob = bar->maximum > bar->minimum && (bar->state & State_Enabled) && knob.width() > 0
        && knob.height() > 0;
    const bool onKnob = bar->activeSubControls & SC_ScrollBarSlider;
    float opacity = 0.32f;
    // Pressed is tested before hovered because both states can be set at once, and the stronger
    // opacity must win.
    if (onKnob && (bar->state & State_Sunken))
        opacity = 0.58f;
    else if (onKnob && (bar->state & State_MouseOver))
        opacity = 0.46f;
    QColor knobColour = palette.color(QPalette::WindowText);
    knobColour.setAlphaF(opacity);
    // A hairline on the side that meets the canvas.
    QColor line = palette.color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    // Half the knob's thickness makes its ends semicircles: a 14-pixel bar has an 8-pixel knob and
    // a radius of 4.
    const double radius = (horizontal ? knob.height() : knob.width()) / 2.0;
    PanelChrome::paintInBands(*painter, area, [&] {
        // The translucent hairline goes on after the fill, so it blends with the window colour;
        // without a filled track neither is drawn.
        if (track_ == Track::filled) {
            painter->fillRect(area, palette.color(QPalette::Window));
            painter->fillRect(horizontal ? QRect(area.left(), area.top(), area.width(), 1)
                                         : QRect(area.left(), area.top(), 1, area.height()),
                              line);
        }
        if (showsKnob) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(knobColour);
            painter->drawRoundedRect(knob, radius, radius);
        }
    });
}
