/*
 * Paints a small picture of a project: white paper with the visible layers stacked on it, scaled
 * to fit and centred. setProject keeps a copy of the project and asks for a repaint only when it
 * differs from the one held; paintEvent then passes that copy to draw, which needs no widget state
 * and works on the painter and surface it is given. fittedRect places the canvas on the surface,
 * and floatingRect places lifted pixels on the canvas.
 */
#include "views/editor/ProjectThumbnail.h"

#include "views/panels/PanelChrome.h"
#include "views/widgets/PngThumbnailPainter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ProjectThumbnail::ProjectThumbnail(PixelCache& pixels, QWidget* parent)
    : QWidget(parent)
    , pixels_(pixels)
{
    setFixedSize(frameWidth, frameHeight);
    // Clicks fall through to the parent, so pressing the thumbnail in a tab presses the tab.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProjectThumbnail::setProject(const PaintProject& project)
{
    // Layers compare their PNG buffers by pointer first, so an unchanged project is cheap.
    if (project == project_)
        return;
    project_ = project;
    update();
}

QRectF ProjectThumbnail::fittedRect(QSizeF surface, double canvasWidth, double canvasHeight)
{
    const double w = std::max(canvasWidth, 1.0);
    const double h = std::max(canvasHeight, 1.0);
    // The smaller ratio keeps the whole canvas visible: 300 x 100 on a 60 x 40 surface gives k =
    // 0.2 and the rectangle (0, 10, 60, 20).
    const double k = std::min(surface.width() / w, surface.height() / h);
    return {(surface.width() - w * k) * 0.5, (surface.height() - h * k) * 0.5, w * k, h * k};
}

QRect ProjectThumbnail::floatingRect(const PixelSelection& selection)
{
    // A selection may have a negative size: x = 10 with width = -4 starts at 6 and is 4 wide.
    const double minX = std::min(selection.x, selection.x + selection.width);
    const double minY = std::min(selection.y, selection.y + selection.height);
    const double width = std::abs(selection.width);
    const double height = std::abs(selection.height);
    // std::round rounds halves away from zero.
    return {int(std::round(minX)), int(std::round(minY)), std::max(1, int(std::round(width))),
            std::max(1, int(std::round(height)))};
}

void ProjectThumbnail::draw(PixelCache& pixels, QPainter& painter, QSizeF surface, const PaintProject& project)
{
    const QRectF fitted = fittedRect(surface, project.canvasWidth, project.canvasHeight);
    painter.save();
    painter.fillRect(fitted, Qt::white);
    const double w = std::max(project.canvasWidth, 1.0);
    const double h = std::max(project.canvasHeight, 1.0);
    // One unit is one canvas pixel from here on.
    painter.translate(fitted.topLeft());
    painter.scale(fitted.width() / w, fitted.height() / h);
    const QRectF canvas(0, 0, project.canvasWidth, project.canvasHeight);
    painter.setClipRect(canvas);
    for (const PaintLayer& layer : project.layers) {
        if (!layer.isVisible)
            continue;
        // Each layer's own opacity; nothing carries over to the next layer.
        painter.setOpacity(std::clamp(layer.opacity, 0.0, 1.0));
        if (layer.bitmapPNGData)
            PngThumbnailPainter::draw(pixels, painter, canvas, *layer.bitmapPNGData);
        const std::optional<FloatingPixelSelection>& floating = project.floatingSelection;
        // Drawn straight after its own layer, with that layer's opacity, so later layers cover it
        // and hiding the layer hides it too. A layer without a bitmap still shows it.
        if (floating && floating->layerID == layer.id && project.pixelSelection)
            PngThumbnailPainter::draw(pixels, painter, QRectF(floatingRect(*project.pixelSelection)), floating->pngData);
    }
    painter.restore();
}

void ProjectThumbnail::setFramed(bool framed)
{
    framed_ = framed;
    update();
}

void ProjectThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!framed_) {
        draw(pixels_, painter, size(), project_);
        return;
    }
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setClipPath(frame);
    draw(pixels_, painter, size(), project_);
    // The pen straddles the path, so the clip would cut off the outer half of the line.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PanelChrome::separator(*this), 1));
    painter.drawPath(frame);
}
