/*
 * Checks that Qt lists the HEIC and JPEG 2000 format names for both reading and writing, naming
 * whichever one is absent.
 */
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>

TEST(ImageFormatPlugins, HeicAndJpeg2000AreBuiltIn)
{
    const auto readable = QImageReader::supportedImageFormats();
    const auto writable = QImageWriter::supportedImageFormats();
    for (const char* format : {"heic", "heif", "jp2", "j2k"}) {
        EXPECT_TRUE(readable.contains(format)) << format;
        EXPECT_TRUE(writable.contains(format)) << format;
    }
}
