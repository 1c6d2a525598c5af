/*
 * A test fixture for a project store that reads and writes files. Its helpers put images and whole
 * projects into a temporary folder that is removed along with the fixture. Questions from the
 * store go to a scripted object the test holds, and usage events collect in a vector, so a test
 * can steer the first and inspect the second.
 */
#pragma once

#include "services/platform/ScriptedUserQuestions.h"
#include "models/png/PngCodec.h"
#include "services/io/ProjectFileService.h"
#include "stores/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// A headless store with scripted panels and alerts, a folder for files and the usage events
// it sends.
class StoreFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // Every pixel is opaque and blue flips between neighbours: (1, 0) is (7, 0, 255) and (2, 0) is
    // (14, 0, 0). A shift by one pixel therefore shows.
    static QImage checkerImage(int width, int height)
    {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 2 ? 255 : 0));
        return image;
    }

    // A failed ASSERT leaves only this helper; the calling test runs on.
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void writePNG(const QString& name, const QImage& image) const
    {
        const std::optional<PngData> png = PngCodec::encode(image);
        ASSERT_TRUE(png);
        writeFile(name, png->bytes());
    }

    // A one-layer project of the given size, written as a package under the name.
    QUrl writePackage(const QString& name, int width = 8, int height = 6)
    {
        PaintLayer layer{QUuid::createUuid(), QStringLiteral("Background"), true, false, 1,
                         PngCodec::encode(checkerImage(width, height))};
        PaintProject project;
        project.id = QUuid::createUuid();
        project.title = QStringLiteral("Sketch");
        project.canvasWidth = width;
        project.canvasHeight = height;
        project.selectedLayerID = layer.id;
        project.layers = {layer};
        project.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const QUrl destination = url(name);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(ProjectFileService::save(project, destination).ok());
        return destination;
    }

    // Needs an active project, since the empty index is not checked for.
    const PaintProject& active() const { return store.openProjects().at(size_t(*store.activeIndex())); }

    // An edit as the canvas makes one: the active project changed, then one history step.
    void addLayerToActive(const QString& name = QStringLiteral("Ink"))
    {
        PaintProject project = active();
        project.layers.push_back(PaintLayer{QUuid::createUuid(), name, true, false, 1, std::nullopt});
        project.lastModified = QDateTime::currentDateTimeUtc();
        // recordHistory gets only the project's id, so the edit must be in the store before the
        // step is recorded.
        store.setOpenProject(*store.activeIndex(), project);
        store.recordHistory(project.id, QStringLiteral("New Layer"), QStringLiteral("plus.square"));
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedUserQuestions> panels = std::make_shared<ScriptedUserQuestions>();
    std::vector<std::pair<AppAnalyticsEvent, AnalyticsData>> events;
    // Declared last: it is built from panels, and its callback writes to events, which must
    // outlive it.
    ProjectStore store{false,
                       {panels,
                        [this](AppAnalyticsEvent event, const AnalyticsData& data) { events.emplace_back(event, data); },
                        nullptr}};
};
