/*
 * Checks how save formats are recognised from a file URL and which texts belong to each one. The
 * first test maps paths to formats, including paths that must give none. The second walks the
 * enumerated formats beside a table in declaration order, then feeds each format's own extension
 * back through the URL lookup, tying the two directions together.
 */
#include "models/SaveFormat.h"

#include <gtest/gtest.h>

TEST(SaveFormat, FileUrlMapsByLowerCasedExtension)
{
    struct Case {
        const char* path;
        std::optional<SaveFormat> format;
    };
    // Only the last suffix of the last path component counts: archive.tar.png is a PNG, while
    // dir.png/file has no format. A trailing slash is ignored, letter case too. Near relatives of
    // accepted extensions, heif and jfif, are not recognised.
    const Case cases[] = {
        {"/tmp/a.png", SaveFormat::png},
        {"/tmp/photo.JPG", SaveFormat::jpeg},
        {"/tmp/photo.jpeg", SaveFormat::jpeg},
        {"/tmp/photo.jpe", SaveFormat::jpeg},
        {"/tmp/Art.Sablecrest", SaveFormat::project},
        {"/tmp/Art.sablecrest/", SaveFormat::project}, // a package folder
        {"/tmp/scan.tif", SaveFormat::tiff},
        {"/tmp/scan.TIFF", SaveFormat::tiff},
        {"/tmp/a.heic", SaveFormat::heic},
        {"/tmp/a.webp", SaveFormat::webp},
        {"/tmp/a.svg", SaveFormat::svg},
        {"/tmp/a.bmp", SaveFormat::bmp},
        {"/tmp/a.gif", SaveFormat::gif},
        {"/tmp/a.jp2", SaveFormat::jpeg2000},
        {"/tmp/a.j2k", SaveFormat::jpeg2000},
        {"/tmp/a.jpf", SaveFormat::jpeg2000},
        {"/tmp/a.jpx", SaveFormat::jpeg2000},
        {"/tmp/a.jpm", SaveFormat::jpeg2000},
        {"/tmp/a.mj2", SaveFormat::jpeg2000},
        {"/tmp/archive.tar.png", SaveFormat::png},
        {"/tmp/a.heif", std::nullopt},
        {"/tmp/a.jfif", std::nullopt},
        {"/tmp/noextension", std::nullopt},
        {"/tmp/trailingdot.", std::nullopt},
        {"/tmp/dir.png/file", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saveFormatForFileURL(QUrl::fromLocalFile(QString::fromLatin1(c.path))), c.format) << c.path;
}

TEST(SaveFormat, TitlesExtensionsAndRawValuesInDeclarationOrder)
{
    struct Case {
        SaveFormat format;
        const char* raw;
        const char* title;
        const char* extension;
    };
    // Raw value and extension are separate: jpeg writes jpg, jpeg2000 writes jp2 and project
    // writes sablecrest, so neither can stand in for the other.
    const Case cases[] = {
        {SaveFormat::project, "project", "Project (.sablecrest)", "sablecrest"},
        {SaveFormat::png, "png", "PNG Image (.png)", "png"},
        {SaveFormat::jpeg, "jpeg", "JPEG Image (.jpg/.jpeg)", "jpg"},
        {SaveFormat::heic, "heic", "HEIC Image (.heic)", "heic"},
        {SaveFormat::webp, "webp", "WebP Image (.webp)", "webp"},
        {SaveFormat::tiff, "tiff", "TIFF Image (.tiff)", "tiff"},
        {SaveFormat::svg, "svg", "SVG Image (.svg)", "svg"},
        {SaveFormat::bmp, "bmp", "Bitmap Image (.bmp)", "bmp"},
        {SaveFormat::gif, "gif", "GIF Image (.gif)", "gif"},
        {SaveFormat::jpeg2000, "jpeg2000", "JPEG 2000 Image (.jp2)", "jp2"},
    };
    const auto& all = enumAllCases<SaveFormat>();
    // The loop uses one index for both lists, so a format without a row has to stop the test here.
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t i = 0; i < all.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(all[i], c.format);
        EXPECT_EQ(rawValue(c.format), QLatin1String(c.raw));
        EXPECT_EQ(title(c.format), QLatin1String(c.title));
        EXPECT_EQ(fileExtension(c.format), QLatin1String(c.extension));
        EXPECT_EQ(enumFromRawValue<SaveFormat>(QLatin1String(c.raw)), c.format);
        // A destination named with the format's own extension maps back to it.
        EXPECT_EQ(saveFormatForFileURL(QUrl::fromLocalFile(QStringLiteral("/tmp/x.") + fileExtension(c.format))), c.format);
    }
    // Unlike file extensions, raw values are matched in exact case.
    EXPECT_EQ(enumFromRawValue<SaveFormat>(QStringLiteral("PNG")), std::nullopt);
}
