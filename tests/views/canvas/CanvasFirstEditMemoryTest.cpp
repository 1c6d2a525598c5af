#include "common/EventLoopWait.h"
#include "models/pixels/PixelCache.h"
#include "support/LargeImageAllocation.h"
#include "views/canvas/tools/CanvasToolTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

// A photo just opened is most often given a command of the whole layer first, at once or once the
// user has looked at it a while: the memory that command writes (the layer's new image and the
// levels the canvas shows of it, brought up to date) is ready by then, as it is for every later
// command, so that none is taken fresh, faulted in page by page while the window waits.
TEST(CanvasFirstEditMemoryTest, TheFirstWholeLayerCommandOnAProjectJustShownTakesNoFreshMemory)
{
    // Shown at half its size, the canvas reads a level of the layer (4 MiB) large enough for the
    // memory of its images to be kept for the next (from 2 MiB), beside the layer's own 16 MiB.
    constexpr int width = 2048, height = 2048;
    QImage photo(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(x % 256, y % 256, (x + y) % 256, 255);
    }
    for (const bool rested : {false, true}) {
        SCOPED_TRACE(rested ? "after the window rested" : "at once");
        LargeImageAllocation::returnKeptMemory(); // nothing kept, as when the program starts
        CanvasFixture f(width, height, QSize(600, 400), 0.5);
        CanvasToolTest::setLayerImage(f, photo);
        f.store->recordHistory(f.projectID, "Opened", "doc");
        f.show();
        f.view->viewport()->repaint();
        f.store->pixels().waitForBackground();
        LargeImageAllocation::waitForReadyMemory();
        // Once nothing is taken or given for a second and a half, what no edit asked to have ready
        // goes back to the system: the memory is still there after longer than that.
        if (rested)
            runEventsFor(2500);

        const size_t fresh = LargeImageAllocation::freshBytes();
        f.store->invertActiveImage();
        EXPECT_EQ(LargeImageAllocation::freshBytes() - fresh, 0u) << "bytes the first invert took fresh";
        const QImage inverted = f.layerImage();
        ASSERT_EQ(inverted.size(), photo.size());
        EXPECT_EQ(inverted.pixel(300, 700), qRgba(255 - 300 % 256, 255 - 700 % 256, 255 - 1000 % 256, 255));
    }
    LargeImageAllocation::returnKeptMemory();
}
