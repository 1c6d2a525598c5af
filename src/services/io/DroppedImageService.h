#pragma once

#include "models/PaintProject.h"
#include "services/platform/UserQuestions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QObject;

// Turns what the user drags onto the editor or the welcome window into one incoming image.
// A drop is read into items (what one dragged thing offers); one item and one kind of content
// are picked by a fixed order of preference, loaded off the main thread, and the image (or
// nothing) is delivered on the main thread. Vector content goes through the vector import,
// which asks for a raster size first; bitmaps are checked against the canvas size limit
// before a pixel is decoded. Only local files are read: a dragged web address is not fetched.
namespace DroppedImageService {

// The kinds of content a drop target takes, in the order they are preferred.
enum class Kind { svg, text, webp, image, fileURL };

// One dragged thing. Content held in memory is copied out of the drop while it lasts, since
// the platform's drop data is gone once the drop event ends.
struct DroppedItem {
    // Inline forms by content type ("image/svg+xml", "text/plain", "image/webp", "image/png", ...).
    std::vector<std::pair<QString, QByteArray>> forms;
    // A local file the item stands for, with its content type judged by its name.
    QString localFilePath;
    QString fileContentType;
};

// Reads the drop: the inline forms as one item (text only when no addresses come with it,
// since file managers and browsers add the dragged addresses as text), then one item per
// local file. Web addresses are left out.
std::vector<DroppedItem> items(const QMimeData& data);

// Whether a drag carries anything the editor and the welcome window take: SVG, WebP, another
// image type, a local file, or plain text (read as SVG markup once dropped; other text
// delivers nothing). Text that comes with addresses stands for them and is not taken alone.
bool offersAcceptedType(const QMimeData& data);

// What would be loaded: the item's index and the kind of its content; nothing when no item
// offers any kind.
struct Choice {
    size_t itemIndex = 0;
    Kind kind = Kind::fileURL;
    QString contentType; // the inline form picked; empty when the item's file is read
};
std::optional<Choice> choose(const std::vector<DroppedItem>& items);

using Completion = std::function<void(std::optional<PastedImage>)>;

// Starts loading the chosen content and answers true, or answers false (nothing to load; the
// completion is never called). The completion runs once, later, on the main thread, unless
// `context` is gone by then. Vector content asks for its raster size through `questions`.
// Undecodable content, text without "<svg", a cancelled size dialog and an image past the
// size limit all deliver nothing.
bool loadImage(const std::vector<DroppedItem>& items, std::shared_ptr<UserQuestions> questions, QObject* context,
               Completion completion);

}
