#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"

#include <QByteArray>
#include <QImage>
#include <QUrl>

#include <optional>

class PixelCache;

// Writes a project as a project package: a folder holding "project.json" and a
// "QuickLook" folder with "Thumbnail.png" and "Preview.pdf". The old item at the
// destination survives any failure (see ProjectPackageFolder).
namespace ProjectFileService {

// Saves the project's package at the destination, its "project.json" holding a copy whose
// file URL is the destination and whose modification date is the time of writing. The
// caller's project is not changed. A Failure describes what went wrong, for "Save failed: ".
// The preview's layers are decoded through `pixels` when given.
Status save(const PaintProject& project, const QUrl& destination, PixelCache* pixels = nullptr);

// A 1024 × 1024 transparent square with the image scaled to fit its longer side (also
// enlarged) and centred.
QImage fileIconImage(const QImage& image);

// A one-page PDF whose page is the image's size in points (one pixel, one point), holding
// the image; nothing for an empty image or when the PDF cannot be made.
std::optional<QByteArray> previewPDFData(const QImage& image);

// The project JSON at a URL: "project.json" inside a package folder, or the file itself
// when it is a plain JSON file. A Failure names what could not be read.
Result<QByteArray> readProjectData(const QUrl& url);

}
