#pragma once

#include "models/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The writers behind ProjectImageExportService::save; used by nothing else.
namespace ProjectImageExportService::detail {

// Writes the bytes to the path through a temporary file beside it that replaces the
// destination only once everything is written.
Status writeAtomically(const QString& path, const QByteArray& bytes);

// The image encoded by the QImageWriter of the format (our built-in plugins included);
// quality -1 leaves the writer's default.
std::optional<QByteArray> encodeWithQt(const QImage& image, const char* format, int quality);

// WebP through Qt when it can write it, else through cwebp.
Status writeWebP(const QImage& image, const QString& path);

}
