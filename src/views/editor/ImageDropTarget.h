#pragma once

#include "services/io/DroppedImageService.h"
#include "services/platform/UserQuestions.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

// Makes a widget a drop target for images: it takes drags that carry SVG, WebP, another image
// type or a local file, and hands each drop to the dropped-image service. Used by the editor's
// content and the welcome panel, which differ only in what they do with the result.
class ImageDropTarget : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        // A drag the target takes is over it (true), or left or was dropped (false).
        std::function<void(bool)> targetedChanged;
        // Called as a drop is taken, while its event is handled: what to do with its image (or with
        // nothing, when the drop held none), later on the main thread. What the drop landed on
        // (the project shown under it) is read here, not when the image arrives: by then another
        // may be shown.
        std::function<DroppedImageService::Completion()> dropped;
    };

    // Installs itself on the widget (which it belongs to) and turns on its drops. A dropped
    // vector image asks for its raster size through `questions`.
    ImageDropTarget(QWidget* widget, std::shared_ptr<UserQuestions> questions, Callbacks callbacks);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);

    std::shared_ptr<UserQuestions> questions_;
    Callbacks callbacks_;
    bool targeted_ = false;
};
