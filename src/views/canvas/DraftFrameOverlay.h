#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

// The dashed frame of a draft on the canvas, with the text preview under it when there is one.
// It never takes the pointer: a press inside a shape draft reaches the canvas.
class DraftFrameOverlay : public QWidget {
    Q_OBJECT

public:
    struct Look {
        double lineWidth = 1.25;
        double dash = 5;
        double gap = 3;
        double cornerRadius = 0;
    };

    DraftFrameOverlay(Look look, QWidget* parent);

    // The frame's rectangle in the parent's coordinates.
    void setFrameRect(const QRectF& frame);
    QRectF frameRect() const { return frame_; }
    // Drawn from the frame's top-left corner at the given size, nearest pixel, no smoothing.
    void setPreview(const QImage& image, QSizeF displaySize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int margin = 2;
    Look look_;
    QRectF frame_;
    QImage preview_;
    QSizeF previewSize_;
};
