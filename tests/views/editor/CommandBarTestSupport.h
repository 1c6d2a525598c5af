#pragma once

#include "models/PaintProject.h"
#include "stores/ProjectStore.h"

#include <QUuid>

// A project of `width` x `height` pixels with one empty layer, selected; not yet in a store.
inline PaintProject commandBarProject(const QString& title, double width = 16, double height = 12)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = title;
    project.canvasWidth = width;
    project.canvasHeight = height;
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("Layer 1");
    project.layers.push_back(layer);
    project.selectedLayerID = layer.id;
    return project;
}

// Opens `project` in the store, makes it active and records `entries` history steps, each a
// different state of the project (its title changes), so that the last step is selected.
inline QUuid openWithHistory(ProjectStore& store, PaintProject project, int entries)
{
    const QUuid id = project.id;
    std::vector<PaintProject> open = store.openProjects();
    open.push_back(project);
    store.setOpenProjects(open);
    store.setActiveProjectID(id);
    for (int step = 0; step < entries; ++step) {
        PaintProject changed = store.openProjects()[size_t(*store.activeIndex())];
        changed.title = QStringLiteral("Step %1").arg(step);
        store.setOpenProject(*store.activeIndex(), changed);
        store.recordHistory(id, QStringLiteral("Step"), QStringLiteral("pencil"));
    }
    return id;
}
