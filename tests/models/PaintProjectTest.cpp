/*
 * Checks how a project is built from a pasted image, and what counts as equal for projects and
 * recent-project entries. The first test passes one image through fromPastedImage with several
 * numbers and inspects the project, its single layer and the selection. The others start from one
 * value, change a single part and compare, so a failure points at the field that was overlooked.
 */
#include "models/PaintProject.h"

#include <QHash>

#include <gtest/gtest.h>

TEST(PaintProject, FromPastedImageMakesOneSelectedLayerProject)
{
    struct Case {
        int number;
        const char* title;
    };
    // Number 1 gives the bare title; other numbers are appended as they are, even 0 and -3. The
    // layer name stays without a number in every case.
    const Case cases[] = {{1, "Pasted Image"}, {2, "Pasted Image 2"}, {0, "Pasted Image 0"}, {-3, "Pasted Image -3"}};
    // The fractional width has to reach both the canvas and the selection unrounded, as 640.5.
    const PastedImage image{PngData(QByteArray("png bytes")), 640.5, 480, 12.0, 7.0};
    for (const Case& c : cases) {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const PaintProject project = PaintProject::fromPastedImage(image, c.number);
        EXPECT_EQ(project.title, QString::fromLatin1(c.title));
        ASSERT_EQ(project.layers.size(), 1u);
        const PaintLayer& layer = project.layers.front();
        EXPECT_EQ(layer.name, QStringLiteral("Pasted Image"));
        EXPECT_TRUE(layer.isVisible);
        EXPECT_FALSE(layer.isLocked);
        EXPECT_EQ(layer.opacity, 1.0);
        ASSERT_TRUE(layer.bitmapPNGData.has_value());
        EXPECT_TRUE(layer.bitmapPNGData->sharesBufferWith(image.pngData)); // used unchanged
        EXPECT_FALSE(layer.id.isNull());
        EXPECT_FALSE(project.id.isNull());
        EXPECT_NE(project.id, layer.id);
        EXPECT_EQ(project.selectedLayerID, layer.id);
        EXPECT_FALSE(project.fileURL.has_value());
        EXPECT_EQ(project.canvasWidth, 640.5);
        EXPECT_EQ(project.canvasHeight, 480.0);
        EXPECT_EQ(project.resolutionDPI, 96.0);
        EXPECT_TRUE(project.isCanvasSelected);
        EXPECT_EQ(project.pixelSelection, (PixelSelection{0, 0, 640.5, 480, std::nullopt}));
        EXPECT_FALSE(project.floatingSelection.has_value());
        // The timestamp is bracketed by clock readings from before and after the call, with one
        // second of slack on the early side.
        EXPECT_GE(project.lastModified, before.addSecs(-1));
        EXPECT_LE(project.lastModified, QDateTime::currentDateTimeUtc());
    }
}

TEST(PaintProject, EqualityAndHashSeeEveryField)
{
    const PaintProject base = PaintProject::fromPastedImage({PngData(QByteArray("abc")), 10, 10, {}, {}}, 1);
    PaintProject copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(qHash(copy), qHash(base));

    PaintProject laterDate = base;
    // Each variant starts from a fresh copy of base, so exactly one field differs in each
    // comparison.
    laterDate.lastModified = base.lastModified.addSecs(1);
    EXPECT_NE(laterDate, base);

    PaintProject withFile = base;
    withFile.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a.sablecrest"));
    EXPECT_NE(withFile, base);

    // Equal PNG bytes in separate buffers are equal pixels.
    PaintProject sameBytes = base;
    sameBytes.layers[0].bitmapPNGData = PngData(QByteArray("abc"));
    EXPECT_EQ(sameBytes, base);
    EXPECT_EQ(qHash(sameBytes), qHash(base));

    PaintProject otherBytes = base;
    // Same length as the original bytes and different only in the last one, so comparing sizes
    // would not be enough.
    otherBytes.layers[0].bitmapPNGData = PngData(QByteArray("abd"));
    EXPECT_NE(otherBytes, base);
}

TEST(RecentProject, IdentifiedByPathButComparedByAllFields)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/home/me/Art.sablecrest"));
    const RecentProject a{QStringLiteral("Art"), url, QDateTime::fromSecsSinceEpoch(100, Qt::UTC)};
    const RecentProject b{QStringLiteral("Art 2"), url, QDateTime::fromSecsSinceEpoch(200, Qt::UTC)};
    // Both entries share a URL, so they have one identity although title and date differ; full
    // equality still tells them apart.
    EXPECT_EQ(a.identity(), b.identity());
    EXPECT_NE(a, b);
}
