/*
 * Builds in-memory projects from layers holding encoded PNG bytes or none, puts one into a
 * ProjectStore as its active project, and reads back layer images and history titles. A test makes
 * the layers, passes them to project, then calls open before active.
 */
#pragma once

#include "models/PaintProject.h"
#include "raster/RasterTestSupport.h"
#include "stores/ProjectStore.h"

#include <QColor>
#include <QImage>

// Projects with real pixels for the selection, clipboard and layer command tests.
namespace SelectionTest {

inline PaintLayer layer(const QString& name, const QImage& pixels, bool locked = false, double opacity = 1)
{
    return PaintLayer{QUuid::createUuid(), name, true, locked, opacity, RasterTest::png(pixels)};
}

inline PaintLayer emptyLayer(const QString& name)
{
    return PaintLayer{QUuid::createUuid(), name, true, false, 1, std::nullopt};
}

// A project of the given size whose layers are given bottom first; the top one is selected.
inline PaintProject project(int width, int height, std::vector<PaintLayer> layers)
{
    PaintProject p;
    p.id = QUuid::createUuid();
    p.title = QStringLiteral("Poster");
    p.canvasWidth = width;
    p.canvasHeight = height;
    p.layers = std::move(layers);
    // back() on an empty vector is undefined, so a project without layers gets a null id.
    p.selectedLayerID = p.layers.empty() ? QUuid() : p.layers.back().id;
    p.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return p;
}

inline void open(ProjectStore& store, const PaintProject& p)
{
    store.setOpenProjects({p});
    store.setActiveProjectID(p.id);
    store.recordHistory(p.id, QStringLiteral("Open"), QStringLiteral("doc"));
}

// Needs an active project, since the index is dereferenced unchecked.
inline const PaintProject& active(const ProjectStore& store) { return store.openProjects().at(size_t(*store.activeIndex())); }

// A decoded image keeps its own size; missing or undecodable bytes both give a transparent image
// of the canvas size.
inline QImage pixels(const PaintLayer& l, const PaintProject& p)
{
    const std::optional<QImage> image = l.bitmapPNGData ? PngCodec::decode(*l.bitmapPNGData) : std::nullopt;
    if (image)
        return *image;
    QImage blank(int(p.canvasWidth), int(p.canvasHeight), QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with uninitialised pixels, so comparisons need this fill.
    blank.fill(Qt::transparent);
    return blank;
}

inline QStringList historyTitles(const ProjectStore& store, const QUuid& id)
{
    QStringList titles;
    for (const PaintHistoryEntry& entry : store.history(id).entries)
        titles << entry.title;
    return titles;
}

}
