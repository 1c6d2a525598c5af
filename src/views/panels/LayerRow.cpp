/*
 * Shows one layer's state and turns mouse and drag input into signals, without changing the layer
 * itself. setLayer pushes the values into the child widgets and can be called again with another
 * layer. Press, move and release share pressed_ and dragging_ to tell a click from a drag, so one
 * press leads to clicked or dragRequested, not both. Drag events are accepted for any text;
 * judging that text is left to the receiver of dragEntered.
 */
#include "views/panels/LayerRow.h"

#include "views/panels/LayerThumbnail.h"
#include "views/panels/PanelChrome.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

LayerRow::LayerRow(PixelCache& pixels, QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);

    thumbnail_ = new LayerThumbnail(pixels, this);
    row->addWidget(thumbnail_);

    name_ = ViewText::plainLabel(QString(), this, 11);
    // Ignored keeps the text's width out of the layout, so a long name is cut instead of widening
    // the row.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Presses on the name pass through to the row, so clicks and drags can start there.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name_, 1);

    lock_ = new QLabel(this);
    lock_->setPixmap(SymbolIcons::icon(QStringLiteral("lock.fill"), PanelChrome::secondary(*this)).pixmap(10, 10));
    lock_->setToolTip(QStringLiteral("Locked"));
    lock_->setAccessibleName(QStringLiteral("Locked layer"));
    lock_->hide();
    row->addWidget(lock_);

    visible_ = new QCheckBox(this);
    visible_->setToolTip(QStringLiteral("Visible"));
    visible_->setAccessibleName(QStringLiteral("Visible"));
    visible_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(visible_);
    connect(visible_, &QCheckBox::clicked, this, &LayerRow::visibilityClicked);
}

void LayerRow::setLayer(const PaintLayer& layer, double canvasWidth, double canvasHeight, bool isSelected)
{
    layerID_ = layer.id;
    thumbnail_->setLayer(layer, canvasWidth, canvasHeight);
    // The label holds the cut text, so changes are detected against layerName_. The second test
    // catches a label that is empty while the name is not, or the reverse.
    if (layerName_ != layer.name || name_->text().isEmpty() != layer.name.isEmpty()) {
        layerName_ = layer.name;
        showName();
    }
    name_->setToolTip(ViewText::plainToolTip(layer.name));
    lock_->setVisible(layer.isLocked);
    // setChecked emits no clicked(): a value that arrives from the store records nothing.
    visible_->setChecked(layer.isVisible);
    if (selected_ != isSelected) {
        selected_ = isSelected;
        update();
    }
}

// Cuts layerName_, not the label's current text, so a row that grows again shows more of the name.
// A label without a width yet is given 140 pixels.
void LayerRow::showName()
{
    // One line, cut with an ellipsis where the row is too narrow.
    const int room = name_->width() > 0 ? name_->width() : 140;
    name_->setText(name_->fontMetrics().elidedText(layerName_, Qt::ElideRight, room));
}

void LayerRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Gives the label its new width before showName measures it; otherwise the cut would follow
    // the old one.
    layout()->activate();
    showName();
}

// isHidden() reflects the label's own setting, whereas isVisible() would also be false while a
// parent is not shown.
bool LayerRow::showsLockMark() const { return !lock_->isHidden(); }

QSize LayerRow::sizeHint() const { return {236, rowHeight}; }

void LayerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    const QColor fill = selected_ ? PanelChrome::withOpacity(PanelChrome::accent(*this), 0.18)
                                  : PanelChrome::withOpacity(palette().color(QPalette::WindowText), 0.05);
    painter.fillPath(shape, fill);
}

void LayerRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    pressPosition_ = event->position().toPoint();
}

void LayerRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Manhattan length is |dx| + |dy|: with a start distance of 10, a move by 6 and 4 begins the
    // drag.
    if ((event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragging_ = true;
    // Both flags change before the signal, so if its handler runs a nested drag loop, later events
    // can neither start a second drag nor count as a click.
    pressed_ = false;
    emit dragRequested();
}

void LayerRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Evaluated before the flags are reset. A release outside the row is not a click either.
    const bool wasClick = pressed_ && !dragging_ && event->button() == Qt::LeftButton;
    pressed_ = false;
    dragging_ = false;
    if (wasClick && rect().contains(event->position().toPoint()))
        emit clicked();
}

void LayerRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Keeps the release that ends the double click from emitting another clicked; the first click
    // has already sent its own.
    pressed_ = false;
    emit doubleClicked();
}

void LayerRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText())
        return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit dragEntered(event->mimeData()->text());
}

// Accepts the drag again but emits nothing, so dragEntered comes once per entry into the row, not
// with each pointer movement.
void LayerRow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText())
        return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void LayerRow::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText())
        return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit dropped();
}
