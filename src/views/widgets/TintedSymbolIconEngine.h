#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

#include <optional>

// Draws one monochrome SVG symbol in a single colour: the fixed colour it was made with, or
// the application palette's text colour for the icon mode at the moment it is drawn.
class TintedSymbolIconEngine : public QIconEngine {
public:
    TintedSymbolIconEngine(QString svgPath, int rotationDegrees, std::optional<QColor> fixedColour);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

    // The picture of the symbol in `colour`, `pixelSize` device pixels large.
    QImage render(const QSize& pixelSize, const QColor& colour) const;

private:
    QColor colourFor(QIcon::Mode mode) const;
    // render(), kept for every symbol, size and colour drawn (one process-wide set, since
    // buttons make their icons anew for each paint): buttons repaint often, and reading and
    // drawing the SVG each time cost more than all else they paint.
    QImage rendered(const QSize& pixelSize, const QColor& colour) const;

    QString svgPath_;
    int rotationDegrees_ = 0;
    std::optional<QColor> fixedColour_;
};
