#pragma once

#include "models/PaintProject.h"
#include "views/panels/LayerThumbnail.h"

#include <QPoint>
#include <QWidget>

class LayerThumbnail;
class PixelCache;
class QCheckBox;
class QLabel;

// One row of the layers panel: thumbnail, name, a lock mark for locked layers and the
// visibility checkbox. The row only reports what the user did; the panel decides what it
// means. Rows are reused by position, so the layer a row shows can change during a drag.
class LayerRow : public QWidget {
    Q_OBJECT

public:
    explicit LayerRow(PixelCache& pixels, QWidget* parent = nullptr);

    void setLayer(const PaintLayer& layer, double canvasWidth, double canvasHeight, bool isSelected);
    const QUuid& layerID() const { return layerID_; }
    bool isSelected() const { return selected_; }
    bool showsLockMark() const;
    QCheckBox* visibilityBox() const { return visible_; }
    QLabel* nameLabel() const { return name_; }
    LayerThumbnail* thumbnail() const { return thumbnail_; }

    QSize sizeHint() const override;

    static constexpr int rowHeight = LayerThumbnail::frameHeight + 12;

signals:
    void clicked();
    void doubleClicked();
    // Only the user's own click on the checkbox; a value shown from the store says nothing.
    void visibilityClicked(bool visible);
    void dragRequested();
    // A drag carrying text entered the row, or was dropped on it.
    void dragEntered(const QString& payload);
    void dropped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showName();

    QUuid layerID_;
    QString layerName_;
    bool selected_ = false;
    LayerThumbnail* thumbnail_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* lock_ = nullptr;
    QCheckBox* visible_ = nullptr;
    QPoint pressPosition_;
    bool pressed_ = false;
    bool dragging_ = false;
};
