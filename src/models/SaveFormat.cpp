/*
 * Describes each save format by its stored name, menu title and file extension, and works out a
 * format from a URL. One table, indexed by format, answers the questions about a known format. A
 * second table maps extensions to formats and is larger, since several extensions can mean the
 * same format.
 */
#include "models/SaveFormat.h"

#include <array>

namespace {

// One row of formatInfos. The row does not name its format; only its position links the two.
struct FormatInfo {
    const char* rawValue;
    const char* title;
    const char* fileExtension;
};

// Indexed by the declaration order of SaveFormat.
constexpr std::array<FormatInfo, 10> formatInfos{{
    {"project", "Project (.sablecrest)", "sablecrest"},
    {"png", "PNG Image (.png)", "png"},
    {"jpeg", "JPEG Image (.jpg/.jpeg)", "jpg"},
    {"heic", "HEIC Image (.heic)", "heic"},
    {"webp", "WebP Image (.webp)", "webp"},
    {"tiff", "TIFF Image (.tiff)", "tiff"},
    {"svg", "SVG Image (.svg)", "svg"},
    {"bmp", "Bitmap Image (.bmp)", "bmp"},
    {"gif", "GIF Image (.gif)", "gif"},
    {"jpeg2000", "JPEG 2000 Image (.jp2)", "jp2"},
}};

// Here the format is spelled out, so the order of the rows carries no meaning.
struct ExtensionMapping {
    const char* extension;
    SaveFormat format;
};

// Every extension a file may carry for each format; a destination always receives
// fileExtension(format).
constexpr std::array<ExtensionMapping, 18> extensionTable{{
    {"sablecrest", SaveFormat::project},
    {"png", SaveFormat::png},
    {"jpg", SaveFormat::jpeg},
    {"jpeg", SaveFormat::jpeg},
    {"jpe", SaveFormat::jpeg},
    {"heic", SaveFormat::heic},
    {"webp", SaveFormat::webp},
    {"tif", SaveFormat::tiff},
    {"tiff", SaveFormat::tiff},
    {"svg", SaveFormat::svg},
    {"bmp", SaveFormat::bmp},
    {"gif", SaveFormat::gif},
    {"jp2", SaveFormat::jpeg2000},
    {"j2k", SaveFormat::jpeg2000},
    {"jpf", SaveFormat::jpeg2000},
    {"jpx", SaveFormat::jpeg2000},
    {"jpm", SaveFormat::jpeg2000},
    {"mj2", SaveFormat::jpeg2000},
}};

// The index is not checked, so the value must be a declared format and the table must have one row
// for each, in the same order.
const FormatInfo& info(SaveFormat format) { return formatInfos[size_t(format)]; }

// The text after the last dot of the URL's last path component. A package folder's URL may
// end in a slash, which does not start an empty component.
QString pathExtension(const QUrl& url)
{
    QString path = url.path();
    // A package at "/art/Cat.v2.sablecrest/" would otherwise have an empty last component. With
    // the slash gone the component is "Cat.v2.sablecrest" and the result "sablecrest".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString lastComponent = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    // No dot gives an empty string, and so does a dot at the very end. A name that is only ".png"
    // counts as having the extension "png".
    return dot < 0 ? QString() : lastComponent.mid(dot + 1);
}

}

QString rawValue(SaveFormat format) { return QString::fromLatin1(info(format).rawValue); }
QString title(SaveFormat format) { return QString::fromLatin1(info(format).title); }
QString fileExtension(SaveFormat format) { return QString::fromLatin1(info(format).fileExtension); }

std::optional<SaveFormat> saveFormatForFileURL(const QUrl& url)
{
    // The table is in lower case, so "PHOTO.JPE" becomes "jpe" and is found as jpeg.
    const QString extension = pathExtension(url).toLower();
    if (extension.isEmpty())
        return std::nullopt;
    for (const ExtensionMapping& m : extensionTable) {
        if (extension == QLatin1String(m.extension))
            return m.format;
    }
    // An unknown extension is not guessed at; the caller has to handle having no format.
    return std::nullopt;
}

template <>
const std::vector<SaveFormat>& enumAllCases<SaveFormat>()
{
    // Built once from the row numbers of formatInfos, so a format added to the enumeration and the
    // table appears here without another edit.
    static const std::vector<SaveFormat> all = [] {
        std::vector<SaveFormat> formats;
        for (size_t i = 0; i < formatInfos.size(); ++i)
            formats.push_back(SaveFormat(i));
        return formats;
    }();
    return all;
}

template <>
std::optional<SaveFormat> enumFromRawValue<SaveFormat>(const QString& raw)
{
    return enumMatchingRawValue(enumAllCases<SaveFormat>(), raw);
}
