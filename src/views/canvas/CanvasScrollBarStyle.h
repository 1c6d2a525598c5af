#pragma once

#include <QProxyStyle>

// The look of the canvas's two scroll bars: a flat track with a rounded knob, and no arrow buttons
// (the canvas scrolls by wheel, trackpad and drag; a click on the track pages). The application's
// style paints its scroll bars with gradients, and Qt's painter hands gradient fills to its thread
// pool and waits for them there: about a millisecond a bar on the interface's thread. A drag of a
// selection past the canvas's edge changes a bar's range at every step, so it repaints each time.
class CanvasScrollBarStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit CanvasScrollBarStyle(QObject* parent = nullptr);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
};
