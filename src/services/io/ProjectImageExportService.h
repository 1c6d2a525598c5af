#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"
#include "models/SaveFormat.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class PixelCache;

// Turns a project into one flattened image and writes it in one of the nine image formats.
// Every file is written atomically: a failed export leaves an existing file untouched.
namespace ProjectImageExportService {

enum class ExportError {
    encodingFailed,
    webPEncoderUnavailable,
};

QString errorDescription(ExportError error);
Failure failure(ExportError error);

// Writes the project's visible layers flattened into one image of the format at the file
// URL. PNG keeps transparency; every other format is flattened over white. The project
// format is handed to ProjectFileService::save. A Failure describes what went wrong, for
// "Save failed: ". Layers are decoded through `pixels` when given (the images it keeps are not
// decoded again), else each anew.
Status save(const PaintProject& project, const QUrl& url, SaveFormat format, PixelCache* pixels = nullptr);

// The flattened project: a white or transparent ground, then every visible layer from bottom
// to top at its opacity, each with its floating pixels drawn over it in the pixel selection's
// rectangle. The image is max(round(width), 1) × max(round(height), 1) pixels,
// Format_ARGB32_Premultiplied; null when the canvas size is not finite, lies past
// CanvasLimits, or its pixels cannot be allocated. Layers are decoded as save decodes them.
QImage render(const PaintProject& project, bool fillsTransparentPixelsWithWhite, PixelCache* pixels = nullptr);

// The cwebp used when Qt cannot write WebP: its path when it is an executable file, or nothing.
std::optional<QString> webPEncoderPath();

// Seams for tests: force Qt's WebP writer off, point the encoder search at other paths (an
// empty list: no encoder anywhere), shorten the encoder's time limit, run something as each
// flattening begins (on its thread). resetForTesting() undoes them all.
namespace Testing {
void setQtWebPWriterDisabled(bool disabled);
void setWebPEncoderCandidates(const QStringList& paths);
void setWebPEncoderTimeout(int milliseconds);
void setBeforeRendering(std::function<void()> hook);
void resetForTesting();
}

}
