#pragma once

#include <QProxyStyle>

// The look of the canvas's two scroll bars, and of those of the panels' lists: a rounded knob on
// a flat track, and no arrow buttons (a click on the track pages; the canvas scrolls by wheel,
// trackpad and drag too). The application's style paints its scroll bars with gradients, and Qt's
// painter hands a tall fill to its thread pool and waits for it there: about a millisecond a bar
// on the interface's thread. A drag of a selection past the canvas's edge changes a bar's range
// at every step, and every step recorded moves the History panel's bar, so each repaints then.
// The bar is painted a few rows at a time (PanelChrome::paintInBands), which keeps its fills on
// this thread.
class CanvasScrollBarStyle : public QProxyStyle {
    Q_OBJECT

public:
    enum class Track {
        filled, // the window's colour, with a hairline on the side that meets the canvas
        none,   // the panel shows through
    };
    explicit CanvasScrollBarStyle(QObject* parent = nullptr, Track track = Track::filled);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;

private:
    const Track track_;
};
