#pragma once

#include "models/PaintProject.h"
#include "models/png/PngData.h"
#include "models/Result.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <optional>

// The program's own clipboard record: the canvas position (top-left corner, y down) the
// copied pixels came from. Travels as compact JSON with exactly these two keys.
struct ClipboardImageMetadata {
    double sourceX = 0;
    double sourceY = 0;

    friend bool operator==(const ClipboardImageMetadata&, const ClipboardImageMetadata&) = default;
};

// The last image this program copied, with the clipboard's change count right after the write.
struct InternalClipboardImage {
    qint64 changeCount = 0;
    PastedImage image;

    friend bool operator==(const InternalClipboardImage&, const InternalClipboardImage&) = default;
};

class PixelCache;

// Copied pixels on the system clipboard, and images read back from it. A copy offers one item
// in several forms ("image/png", "image/tiff", the metadata type and a file URL of a PNG copy)
// so that other programs and this one each find a form they read. The last copy is remembered
// for the run: a paste that finds the clipboard unchanged since then gets it back exactly,
// source position included, without decoding anything. Main thread only; needs a
// QGuiApplication.
namespace ClipboardImageService {

inline QString metadataMimeType() { return QStringLiteral("com.orvel.Sablecrest.clipboard-metadata"); }

// Puts the image on the clipboard. Its PNG bytes are compressed in the background
// (PixelCache::encodeInBackground), and a file URL's copy is written when a reader asks for it:
// the caller does not wait for either. False, with the clipboard untouched, when the image cannot
// be encoded (null, or past the canvas size limit); false with the clipboard cleared when the
// clipboard does not take the item.
bool writePNGImage(PixelCache& pixels, const QImage& image, const QString& suggestedName,
                   std::optional<QPointF> sourceOrigin);

// The bitmap on the clipboard, or nothing. A Failure, with a description for the status line,
// when the image there is past the canvas size limit (refused before it is decoded). PNG bytes
// are decoded through `pixels`, which keeps the image for the paste that places it.
Result<std::optional<PastedImage>> pastedImage(PixelCache& pixels);

// SVG markup on the clipboard: the SVG type's bytes, else text that holds "<svg" (in any
// letter case) as UTF-8; nothing when there is neither. The vector import draws it.
std::optional<QByteArray> svgMarkup();

// Bumped whenever the clipboard's content changes, ours or another program's.
qint64 changeCount();
const std::optional<InternalClipboardImage>& internalClipboard();

// Where the PNG copies offered as file URLs live: a private (0700) folder in the user's cache.
QString temporaryFolder();
// The suggested name made safe as part of a file name: path separators, colons and control
// characters become "-", white space is trimmed, length is capped; "Selection" when empty.
QString temporaryBaseName(const QString& suggestedName);
// Writes the bytes as "<base name>-<process id>-<UUID>.png" into the folder and prunes the others.
std::optional<QUrl> writeTemporaryPNGFile(const PngData& png, const QString& suggestedName);
// Removes this process's copies but the named file (none: all of them), and the copies of
// processes that have ended. Those of another running process stay: the clipboard may offer one
// still. The first touch of the clipboard prunes.
void pruneTemporaryFiles(const QString& keepFileName = QString());

QByteArray encodedMetadata(const ClipboardImageMetadata& metadata);
// Nothing unless the bytes are a JSON object with both keys as finite numbers.
std::optional<ClipboardImageMetadata> decodedMetadata(const QByteArray& bytes);

}
