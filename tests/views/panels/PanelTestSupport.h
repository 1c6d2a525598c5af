/*
 * Gives panel tests a PNG of one colour and a store that already holds one open, active project.
 * The fixture builds the project, opens it in the store, makes it active and only then records a
 * history step. Its accessors read from the store on every call, so a test sees what a panel has
 * changed since.
 */
#pragma once

#include "models/PaintProject.h"
#include "models/png/PngCodec.h"
#include "stores/ProjectStore.h"

#include <QImage>

#include <memory>
#include <vector>

// A PNG of one colour at the given size.
inline PngData solidPng(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return *PngCodec::encode(image);
}

// A store without persistence holding one active project whose layers carry the given names,
// bottom first, with the top layer selected and the project's creation as its first step.
struct PanelStoreFixture {
    std::unique_ptr<ProjectStore> store = std::make_unique<ProjectStore>(false);
    QUuid projectID = QUuid::createUuid();

    explicit PanelStoreFixture(const std::vector<QString>& layerNames, double width = 64, double height = 48)
    {
        PaintProject project;
        project.id = projectID;
        project.title = QStringLiteral("Panels");
        project.canvasWidth = width;
        project.canvasHeight = height;
        for (const QString& name : layerNames)
            project.layers.push_back(PaintLayer{QUuid::createUuid(), name, true, false, 1, std::nullopt});
        // Without names there is no top layer to select: back() on an empty vector is undefined,
        // so selectedLayerID keeps its default.
        if (!project.layers.empty())
            project.selectedLayerID = project.layers.back().id;
        store->setOpenProjects({project});
        store->setActiveProjectID(projectID);
        store->recordHistory(projectID, QStringLiteral("New Project"), QStringLiteral("doc.badge.plus"));
    }

    const PaintProject& project() const { return store->openProjects().front(); }
    PaintHistoryState history() const { return store->history(projectID); }

    std::vector<QString> layerNames() const
    {
        std::vector<QString> names;
        for (const PaintLayer& layer : project().layers)
            names.push_back(layer.name);
        return names;
    }

    // The null id means no layer has that name; of several layers with the same name the bottom
    // one is found.
    QUuid layerID(const QString& name) const
    {
        for (const PaintLayer& layer : project().layers)
            if (layer.name == name)
                return layer.id;
        return {};
    }

    // Edits a copy and puts it back whole, so the store receives the change through its own
    // setter, at index 0, the only open project.
    void change(const std::function<void(PaintProject&)>& edit)
    {
        PaintProject copy = project();
        edit(copy);
        store->setOpenProject(0, copy);
    }
};
