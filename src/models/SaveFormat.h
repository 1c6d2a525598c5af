#pragma once

#include "models/EnumSupport.h"

#include <QUrl>

enum class SaveFormat {
    project,
    png,
    jpeg,
    heic,
    webp,
    tiff,
    svg,
    bmp,
    gif,
    jpeg2000,
};

QString rawValue(SaveFormat format);
QString title(SaveFormat format);
QString fileExtension(SaveFormat format); // no leading dot
// The format whose extension (lower-cased) the URL's last path component carries, if any.
std::optional<SaveFormat> saveFormatForFileURL(const QUrl& url);
template <> std::optional<SaveFormat> enumFromRawValue<SaveFormat>(const QString& raw);
template <> const std::vector<SaveFormat>& enumAllCases<SaveFormat>();

struct SaveDestination {
    QUrl url;
    SaveFormat format = SaveFormat::project;

    friend bool operator==(const SaveDestination&, const SaveDestination&) = default;
};
