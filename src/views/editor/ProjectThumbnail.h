#pragma once

#include "models/PaintProject.h"

#include <QWidget>

class PixelCache;

// A small picture of a project: its visible layers at their opacities, with floating pixels
// above their own layer, fitted and centred on white. Transparent pixels show the white.
class ProjectThumbnail : public QWidget {
    Q_OBJECT

public:
    explicit ProjectThumbnail(PixelCache& pixels, QWidget* parent = nullptr);

    void setProject(const PaintProject& project);
    const PaintProject& project() const { return project_; }
    // Framed: clipped to a rounded rectangle of radius 4 and outlined in the separator colour.
    void setFramed(bool framed);

    // The canvas fitted into `surface` and centred; a canvas side below one pixel counts as one.
    static QRectF fittedRect(QSizeF surface, double canvasWidth, double canvasHeight);
    // Where floating pixels go on the canvas: the selection normalised, its corner, width and
    // height rounded half away from zero, and each side at least one pixel.
    static QRect floatingRect(const PixelSelection& selection);
    static void draw(PixelCache& pixels, QPainter& painter, QSizeF surface, const PaintProject& project);

    static constexpr int frameWidth = 44;
    static constexpr int frameHeight = 30;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PixelCache& pixels_;
    PaintProject project_;
    bool framed_ = false;
};
