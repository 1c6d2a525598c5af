#pragma once

#include "models/PaintProject.h"
#include "services/platform/UserQuestions.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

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
        // The loaded image, or nothing when the drop held none; on the main thread, after the drop.
        std::function<void(std::optional<PastedImage>)> delivered;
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
