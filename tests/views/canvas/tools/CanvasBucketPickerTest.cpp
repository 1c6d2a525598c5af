#include "CanvasToolTestSupport.h"

#include "models/CanvasLimits.h"
#include "support/LargeImageAllocation.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace CanvasToolTest;

namespace {

const QColor red(255, 0, 0);
const QColor darkRed(128, 0, 0); // 0.5 from red: inside a 50 % match, outside a 10 % one
const QColor green(0, 255, 0);

// A 40 x 20 canvas, red on the left half and dark red on the right half.
struct TwoToneCanvas : CanvasFixture {
    TwoToneCanvas()
        : CanvasFixture(40, 20, QSize(600, 400), 4)
    {
        QImage image = solidImage(40, 20, red);
        QPainter(&image).fillRect(20, 0, 20, 20, darkRed);
        setLayerImage(*this, image);
        show();
        store->setPrimaryColor(ColorValue{0, 1, 0, 1});
        store->setSelectedTool(PaintTool::paintBucket);
    }

    // How many of the 40 columns of row 10 are green.
    int greenColumns() const
    {
        const QImage image = layerImage();
        int count = 0;
        for (int x = 0; x < 40; ++x)
            count += image.pixelColor(x, 10) == green;
        return count;
    }
};

}

TEST(CanvasBucketTest, FillsTheSimilarRegionAtThePressPointAsOneStep)
{
    struct Case {
        double matchPercentage;
        int greenColumns;
    };
    for (const Case c : {Case{10, 20}, Case{50, 40}, Case{100, 40}}) {
        TwoToneCanvas f;
        f.store->setPaintBucketMatchPercentage(c.matchPercentage);
        // Released over the other half: only the press point counts.
        drag(f, {5, 10}, {35, 10});
        EXPECT_EQ(f.greenColumns(), c.greenColumns) << c.matchPercentage;
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paint Bucket"}));
        EXPECT_EQ(f.store->history(f.projectID).entries.back().symbolName, "drop.fill");
        ASSERT_TRUE(f.view->paintBucketSeed());
        EXPECT_EQ(f.view->paintBucketSeed()->point, (CanvasPoint{5, 10}));
    }
}

// A fill over most of the rows copies the whole layer at once: the memory the next fill copies it
// into is made ready once a fill lands, so that the next one takes none fresh, which the kernel
// would fault in page by page while the window waits. Fills of stripes the full height of the
// layer and small fills (which take only their rows), each undone before the next, as a user
// trying places does.
TEST(CanvasBucketTest, AFillMakesReadyTheMemoryTheNextFillCopiesTheLayerInto)
{
    constexpr int width = 1024, height = 2048; // rows of 4 KiB: a fill of every row is copied whole
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        for (int x = 0; x < width; x += 64)
            painter.fillRect(x, 0, 64, height, (x / 64) % 2 ? QColor(40, 90, 200) : red);
        for (const int y : {300, 900, 1500})
            painter.fillRect(700, y, 20, 20, Qt::yellow);
    }
    CanvasFixture f(width, height, QSize(600, 400), 0.25);
    setLayerImage(f, image);
    f.store->recordHistory(f.projectID, "Photo", "doc");
    f.show();
    f.store->setPrimaryColor(ColorValue{0, 1, 0, 1});
    f.store->setSelectedTool(PaintTool::paintBucket);
    f.store->setPaintBucketMatchPercentage(10);
    f.store->pixels().waitForBackground();
    LargeImageAllocation::returnKeptMemory(); // nothing kept from before
    struct Fill {
        QPoint at;
        QRect filled;
    };
    const Fill fills[] = {
        {{10, 1000}, {0, 0, 64, height}},     {{600, 1000}, {576, 0, 64, height}},
        {{710, 310}, {700, 300, 20, 20}},
        {{200, 1000}, {192, 0, 64, height}},  {{710, 910}, {700, 900, 20, 20}},
        {{330, 1000}, {320, 0, 64, height}},  {{710, 1510}, {700, 1500, 20, 20}},
        {{460, 1000}, {448, 0, 64, height}},
    };
    QImage expected = image;
    bool first = true; // the first fill finds nothing made ready
    for (const Fill& fill : fills) {
        SCOPED_TRACE(fill.at.x());
        SCOPED_TRACE(fill.at.y());
        LargeImageAllocation::waitForReadyMemory();
        const size_t fresh = LargeImageAllocation::freshBytes();
        drag(f, fill.at, fill.at);
        QPainter(&expected).fillRect(fill.filled, green);
        if (fill.filled.height() == height && !std::exchange(first, false)) {
            EXPECT_EQ(LargeImageAllocation::freshBytes() - fresh, 0u) << "bytes the fill took fresh";
        }
        LargeImageAllocation::waitForReadyMemory();
        EXPECT_GE(LargeImageAllocation::keptBytes(), size_t(image.sizeInBytes())) << "memory ready for the next fill";
        EXPECT_EQ(f.layerImage(), expected);
        f.store->undo(f.projectID);
        expected = image;
    }
}

// A command during the drag (here an undo) ends it: the fill so far becomes its own step, the
// command applies to it, and the rest of the drag changes nothing.
TEST(CanvasBucketTest, UndoDuringTheDragKeepsTheFillAsItsOwnStep)
{
    TwoToneCanvas f;
    f.store->setPaintBucketMatchPercentage(100);
    QWidget* w = f.target();
    sendMouse(w, QEvent::MouseButtonPress, f.at(5, 10), Qt::LeftButton, Qt::LeftButton, {});
    f.store->undo(f.projectID);
    sendMouse(w, QEvent::MouseMove, f.at(35, 10), Qt::NoButton, Qt::LeftButton, {});
    sendMouse(w, QEvent::MouseButtonRelease, f.at(35, 10), Qt::LeftButton, Qt::NoButton, {});
    EXPECT_FALSE(f.view->isDrawing());
    EXPECT_EQ(f.greenColumns(), 0);
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paint Bucket"}));
    EXPECT_EQ(f.store->history(f.projectID).selectedIndex, 0);
    f.store->redo(f.projectID);
    EXPECT_EQ(f.greenColumns(), 40);
}

TEST(CanvasBucketTest, HiddenOrLockedLayerIsRefused)
{
    for (const bool hidden : {true, false}) {
        TwoToneCanvas f;
        changeLayer(f, [&](PaintLayer& l) {
            l.isVisible = !hidden;
            l.isLocked = !hidden;
        });
        const std::optional<PngData> before = f.project().layers.front().bitmapPNGData;
        click(f, {5, 10});
        EXPECT_EQ(f.project().layers.front().bitmapPNGData, before);
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
        EXPECT_FALSE(f.view->paintBucketSeed());
        EXPECT_FALSE(f.view->isDrawing());
    }
}

// Where the layer has no region to fill (its canvas is wider than the raster engine takes), a
// click paints and records nothing and says nothing; the seed stays.
TEST(CanvasBucketTest, NothingToFillPaintsNothingAndIsNoFailure)
{
    CanvasFixture f(CanvasLimits::maxSide + 8, 4, QSize(600, 400), 4);
    f.show();
    f.store->setSelectedTool(PaintTool::paintBucket);
    const QString status = f.store->statusMessage();
    click(f, {5, 2});
    EXPECT_EQ(f.store->statusMessage().toStdString(), status.toStdString());
    EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
    EXPECT_FALSE(f.view->isDrawing());
    ASSERT_TRUE(f.view->paintBucketSeed());
    EXPECT_EQ(f.view->paintBucketSeed()->point, (CanvasPoint{5, 2}));
}

TEST(CanvasBucketTest, MatchChangeRedoesTheLastFillFromItsOriginalPixelsWithoutAStep)
{
    TwoToneCanvas f;
    f.store->setPaintBucketMatchPercentage(10);
    f.store->setSecondaryColor(ColorValue{0, 1, 0, 1});
    f.store->setPrimaryColor(ColorValue{0, 0, 1, 1});
    click(f, {5, 10}, Qt::RightButton); // the secondary colour
    EXPECT_EQ(f.greenColumns(), 20);
    PaintProject p = f.project();
    p.lastModified = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    f.store->setOpenProject(0, p);
    const QDateTime filledAt = p.lastModified;

    f.store->setPaintBucketMatchPercentage(50);
    EXPECT_EQ(f.greenColumns(), 40); // still the seed's colour, not the primary
    EXPECT_NE(f.project().lastModified, filledAt);
    f.store->setPaintBucketMatchPercentage(10);
    EXPECT_EQ(f.greenColumns(), 20); // shrinks back: the fills do not pile up
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paint Bucket"}));

    // After an undo the bucket, still selected, fills again from the seed.
    f.store->undo(f.projectID);
    EXPECT_EQ(f.greenColumns(), 0);
    f.store->setPaintBucketMatchPercentage(50);
    EXPECT_EQ(f.greenColumns(), 40);
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paint Bucket"}));
}

TEST(CanvasBucketTest, AnotherToolForgetsTheSeed)
{
    TwoToneCanvas f;
    f.store->setPaintBucketMatchPercentage(10);
    click(f, {5, 10});
    f.store->setSelectedTool(PaintTool::paintbrush);
    f.store->setSelectedTool(PaintTool::paintBucket);
    EXPECT_FALSE(f.view->paintBucketSeed());
    f.store->setPaintBucketMatchPercentage(50);
    EXPECT_EQ(f.greenColumns(), 20);
}

TEST(CanvasBucketTest, FillIgnoresAndEndsTheSelection)
{
    TwoToneCanvas f;
    f.store->setPaintBucketMatchPercentage(10);
    PaintProject p = f.project();
    p.pixelSelection = PixelSelection{0, 0, 5, 5, std::nullopt};
    p.isCanvasSelected = true;
    f.store->setOpenProject(0, p);
    click(f, {10, 10});
    EXPECT_EQ(f.greenColumns(), 20); // the whole region, far outside the rectangle
    EXPECT_FALSE(f.project().pixelSelection);
    EXPECT_FALSE(f.project().isCanvasSelected);
}

TEST(CanvasPickerTest, DragPicksTheLayersOwnColourAndKeepsItOverTransparency)
{
    CanvasFixture f(40, 20, QSize(600, 400), 4);
    QImage image = solidImage(40, 20, Qt::transparent);
    {
        QPainter painter(&image);
        painter.fillRect(0, 0, 10, 20, QColor(200, 100, 50));
        painter.fillRect(30, 0, 10, 20, QColor(10, 20, 30));
    }
    setLayerImage(f, image);
    // Faded and hidden on screen: the stored colour is what counts.
    changeLayer(f, [](PaintLayer& l) {
        l.opacity = 0.5;
        l.isVisible = false;
    });
    f.show();
    f.store->setSelectedTool(PaintTool::colorPicker);
    f.store->setPrimaryColor(ColorValue{0, 0, 0, 1});
    QWidget* w = f.target();
    auto primary = [&] { return f.store->primaryColor().toQColor(); };

    sendMouse(w, QEvent::MouseButtonPress, f.at(5, 10), Qt::LeftButton, Qt::LeftButton, {});
    EXPECT_EQ(primary(), QColor(200, 100, 50));
    sendMouse(w, QEvent::MouseMove, f.at(20, 10), Qt::NoButton, Qt::LeftButton, {});
    EXPECT_EQ(primary(), QColor(200, 100, 50)); // transparent: kept
    sendMouse(w, QEvent::MouseMove, f.at(35, 10), Qt::NoButton, Qt::LeftButton, {});
    EXPECT_EQ(primary(), QColor(10, 20, 30));
    sendMouse(w, QEvent::MouseButtonRelease, f.at(20, 10), Qt::LeftButton, Qt::NoButton, {});
    EXPECT_EQ(primary(), QColor(10, 20, 30));
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
}
