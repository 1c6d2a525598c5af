#pragma once

#include "models/PaintProject.h"

#include <QWidget>

class PixelCache;

// A layer's pixels scaled into a small frame over a transparency grid, at full strength
// whatever the layer's opacity or visibility.
class LayerThumbnail : public QWidget {
    Q_OBJECT

public:
    explicit LayerThumbnail(PixelCache& pixels, QWidget* parent = nullptr);

    void setLayer(const PaintLayer& layer, double canvasWidth, double canvasHeight);

    // Where the canvas lies in a surface of `surface` size: fitted and centred. A canvas
    // size below one pixel counts as one.
    static QRectF imageRect(QSizeF surface, double canvasWidth, double canvasHeight);
    // Columns and rows of 6-point grid squares that cover `image`.
    static QSize gridSize(QSizeF image);
    static void draw(PixelCache& pixels, QPainter& painter, QSizeF surface, const PaintLayer& layer, double canvasWidth,
                     double canvasHeight, const QColor& gridInk, const QColor& outline);

    static constexpr int frameWidth = 38;
    static constexpr int frameHeight = 26;
    static constexpr double gridSquare = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PixelCache& pixels_;
    PaintLayer layer_;
    double canvasWidth_ = 0;
    double canvasHeight_ = 0;
};
