#include "services/io/ProjectImageExportService.h"

#include <QTextStream>
#include <QUuid>

// "image-export <file>": exports a small one-layer project to the file, in the format its
// extension names, for tests that need a disk the test process itself cannot have (a read-only
// mount in a namespace of the child's own). Prints "written" or the failure's description.
int runImageExport(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    const QUrl url = QUrl::fromLocalFile(arguments[0]);
    const std::optional<SaveFormat> format = saveFormatForFileURL(url);
    if (!format)
        return 2;
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Export");
    project.canvasWidth = 16;
    project.canvasHeight = 12;
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("Layer 1");
    project.layers.push_back(layer);
    project.selectedLayerID = layer.id;
    const Status written = ProjectImageExportService::save(project, url, *format);
    QTextStream(stdout) << (written ? QStringLiteral("written") : written.error()) << Qt::endl;
    return 0;
}
