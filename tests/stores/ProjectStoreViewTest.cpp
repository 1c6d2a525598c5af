#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"

#include <QCollator>

namespace {

PaintProject canvas(double width, double height)
{
    PaintProject project = projectWithLayer("pixels");
    project.canvasWidth = width;
    project.canvasHeight = height;
    return project;
}

void openActive(ProjectStore& store, const PaintProject& project)
{
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
}

TEST(ProjectStoreView, ZoomToFitKeepsAMarginAndStaysInRange)
{
    struct Case {
        QSizeF viewport;
        double width, height;
        double zoom;
    };
    const Case cases[] = {
        {{1180, 800}, 900, 620, 1},            // scales 1000/900 and 620/620
        {{200, 200}, 4000, 3000, 0.1},          // 20/4000 raised to the lower bound
        {{100, 100}, 5, 5, 0.2},                // 1 by 1 available whatever the canvas
        {{100, 100}, 0.5, 0.5, 1},              // canvas sides below 1 count as 1
        {{3000, 3000}, 1, 1, 64},               // capped
        {{580, 1180}, 200, 100, 2},             // width decides: 400/200
    };
    for (const Case& c : cases) {
        ProjectStore store(false);
        openActive(store, canvas(c.width, c.height));
        store.setCanvasViewportSize(c.viewport);
        const QUuid before = store.zoomToFitRequestID();
        EXPECT_TRUE(store.performZoomToFitCanvas(true));
        EXPECT_DOUBLE_EQ(store.zoomScale(), c.zoom) << c.viewport.width() << " " << c.width;
        EXPECT_NE(store.zoomToFitRequestID(), before);
        EXPECT_EQ(store.statusMessage(), QStringLiteral("Zoomed to fit canvas"));
    }
}

// Where panels cover part of the viewport, the fit also keeps the canvas inside what they leave
// clear, with 18 points to spare on each side; a clear area outside the viewport counts only
// where it overlaps it, and one that misses the viewport leaves the plain fit.
TEST(ProjectStoreView, ZoomToFitKeepsTheCanvasInsideTheClearArea)
{
    struct Case {
        QRectF clear;
        double zoom;
    };
    // A 1180 × 800 viewport and a 900 × 620 canvas: the plain fit is 1.
    const Case cases[] = {
        {{}, 1},                               // no panels
        {{0, 0, 1180, 800}, 1},                // nothing covered
        {{240, 0, 486, 800}, 0.5},             // 450 of 486 across: 450/900
        {{640, 0, 1180, 800}, 0.56},           // reaches past the viewport: 540 wide, 504 available
        {{100, 0, 1180, 346}, 0.5},            // 310 of 346 down: 310/620
        {{1200, 0, 300, 800}, 1},              // beside the viewport
        {{240, 0, 30, 800}, 0.1},              // less than the margin: the lower bound
    };
    for (const Case& c : cases) {
        ProjectStore store(false);
        openActive(store, canvas(900, 620));
        store.setCanvasViewportSize({1180, 800});
        store.setCanvasClearArea(c.clear);
        EXPECT_TRUE(store.performZoomToFitCanvas(false));
        EXPECT_DOUBLE_EQ(store.zoomScale(), c.zoom) << c.clear.x() << " " << c.clear.width() << " " << c.clear.height();
    }
}

// A clear area reported while a fit waits for its project performs it, as a viewport report
// does; once the fit is done, moving panels refits nothing.
TEST(ProjectStoreView, AClearAreaReportedWhileAFitWaitsPerformsIt)
{
    ProjectStore store(false);
    const PaintProject shown = canvas(100, 100);
    const PaintProject waiting = canvas(900, 620);
    store.setOpenProjects({shown, waiting});
    store.setActiveProjectID(shown.id);
    store.setCanvasViewportSize({1180, 800});
    store.zoomToFitCanvasWhenReady(waiting.id);
    store.setActiveProjectID(waiting.id);
    EXPECT_EQ(store.zoomScale(), 1) << "not fitted yet";
    store.setCanvasClearArea({240, 0, 486, 800});
    EXPECT_DOUBLE_EQ(store.zoomScale(), 0.5);

    store.setZoomScale(3);
    store.setCanvasClearArea({300, 0, 486, 800});
    EXPECT_EQ(store.zoomScale(), 3) << "a fit already done stays as the user changed it";
}

TEST(ProjectStoreView, ZoomToFitNeedsAnActiveProjectAndAViewport)
{
    ProjectStore store(false);
    store.setCanvasViewportSize({800, 600});
    EXPECT_FALSE(store.performZoomToFitCanvas(true));

    openActive(store, canvas(100, 100));
    store.setCanvasViewportSize({800, 0});
    const QUuid before = store.zoomToFitRequestID();
    EXPECT_FALSE(store.performZoomToFitCanvas(true));
    EXPECT_EQ(store.zoomToFitRequestID(), before);
    EXPECT_EQ(store.zoomScale(), 1);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Ready"));
}

TEST(ProjectStoreView, PendingFitWaitsForTheFirstViewportSizeAndHappensOnce)
{
    ProjectStore store(false);
    const PaintProject project = canvas(1000, 500);
    openActive(store, project);
    store.zoomToFitCanvasWhenReady(project.id);
    EXPECT_EQ(store.zoomScale(), 1) << "no size known yet";

    store.setCanvasViewportSize({380, 380}); // available 200 by 200
    EXPECT_DOUBLE_EQ(store.zoomScale(), 0.2);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Ready"));

    store.setZoomScale(3);
    store.setCanvasViewportSize({1180, 1180});
    EXPECT_EQ(store.zoomScale(), 3) << "later reports do not refit";
}

TEST(ProjectStoreView, PendingFitOfAnotherProjectWaitsUntilItIsActive)
{
    ProjectStore store(false);
    const PaintProject shown = canvas(100, 100);
    const PaintProject waiting = canvas(2000, 2000);
    store.setOpenProjects({shown, waiting});
    store.setActiveProjectID(shown.id);
    store.setCanvasViewportSize({380, 380});
    store.zoomToFitCanvasWhenReady(waiting.id);
    EXPECT_EQ(store.zoomScale(), 1);

    store.setActiveProjectID(waiting.id);
    store.setCanvasViewportSize({380, 380});
    EXPECT_DOUBLE_EQ(store.zoomScale(), 0.1);
}

TEST(ProjectStoreView, CursorPublishesOnlyWholePixelChanges)
{
    ProjectStore store(false);
    int changes = 0;
    QObject::connect(&store, &ProjectStore::canvasCursorPositionChanged, [&] { ++changes; });
    store.setCanvasCursorPosition(QPointF(10.2, 4.7));
    store.setCanvasCursorPosition(QPointF(10.9, 4.1));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.canvasCursorPosition(), (CanvasPoint{10, 4}));

    store.setCanvasCursorPosition(QPointF(-0.5, 3));
    EXPECT_EQ(store.canvasCursorPosition(), (CanvasPoint{-1, 3}));
    store.setCanvasCursorPosition(std::nullopt);
    store.setCanvasCursorPosition(std::nullopt);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(store.canvasCursorPosition());
}

TEST(ProjectStoreView, TogglePixelGridReportsTheNewState)
{
    ProjectStore store(false);
    store.togglePixelGrid();
    EXPECT_TRUE(store.showsPixelGrid());
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Pixel grid on"));
    store.togglePixelGrid();
    EXPECT_FALSE(store.showsPixelGrid());
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Pixel grid off"));
}

TEST(ProjectStoreView, OptionListsAndDefaultFamily)
{
    const std::vector<double>& widths = ProjectStore::availableShapeOutlineWidths();
    ASSERT_EQ(widths.size(), 32u);
    EXPECT_EQ(widths.front(), 1);
    EXPECT_EQ(widths.back(), 32);

    const QStringList& families = ProjectStore::availableTextFontFamilies();
    ASSERT_FALSE(families.isEmpty());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (qsizetype i = 1; i < families.size(); ++i)
        EXPECT_LE(collator.compare(families[i - 1], families[i]), 0) << families[i].toStdString();

    // The test machine has no Helvetica Neue; fontconfig's sans-serif there is DejaVu Sans.
    const QString family = ProjectStore::defaultTextFontFamily();
    EXPECT_TRUE(families.contains(family));
    if (!families.contains(QStringLiteral("Helvetica Neue")) && families.contains(QStringLiteral("DejaVu Sans"))) {
        EXPECT_EQ(family, QStringLiteral("DejaVu Sans"));
    }
}

}
