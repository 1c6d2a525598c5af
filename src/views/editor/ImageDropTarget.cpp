/*
 * Watches a widget's drag and drop events, reports through a callback when an acceptable drag is
 * over it, and passes drops to the image service. Drag and drop events end here, so the widget's
 * own handlers for them do not run; other events pass through.
 */
#include "views/editor/ImageDropTarget.h"

#include "services/io/DroppedImageService.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

ImageDropTarget::ImageDropTarget(QWidget* widget, std::shared_ptr<UserQuestions> questions, Callbacks callbacks)
    : QObject(widget)
    , questions_(std::move(questions))
    , callbacks_(std::move(callbacks))
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

void ImageDropTarget::setTargeted(bool targeted)
{
    // Drag moves arrive repeatedly, so the callback runs only when the state changes.
    if (targeted_ == targeted)
        return;
    targeted_ = targeted;
    if (callbacks_.targetedChanged)
        callbacks_.targetedChanged(targeted);
}

bool ImageDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool takes = drag->mimeData() && DroppedImageService::offersAcceptedType(*drag->mimeData());
        if (takes)
            drag->acceptProposedAction();
        else
            drag->ignore();
        setTargeted(takes);
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Qt sends no DragLeave after a drop, so the state is cleared here, even for a refused
        // drop.
        setTargeted(false);
        const QMimeData* data = drop->mimeData();
        // The drop's data lasts only as long as this event: the service copies what it needs.
        const bool started = data && DroppedImageService::offersAcceptedType(*data) && callbacks_.dropped
            && DroppedImageService::loadImage(DroppedImageService::items(*data), questions_, this, callbacks_.dropped());
        // False also without a dropped callback; the && chain then stops before calling it.
        if (started)
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
