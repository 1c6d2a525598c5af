#include "app/WindowCoordinator.h"

#include "stores/ProjectStore.h"
#include "support/ProjectChangeGate.h"

#include <QApplication>
#include <QPointer>

void WindowCoordinator::setEditingDialogRequesters(EditingDialogRequesters requesters)
{
    editingDialogRequesters_ = std::move(requesters);
    emit windowsChanged();
}

void WindowCoordinator::showResizeDialog(ResizeDialogMode mode)
{
    presentAfterCurrentEvent([this, mode] { presentResizeDialog(mode); });
}

void WindowCoordinator::showAlignObjectDialog()
{
    presentAfterCurrentEvent([this] { presentAlignObjectDialog(); });
}

void WindowCoordinator::showColorRemovalDialog()
{
    presentAfterCurrentEvent([this] { presentColorRemovalDialog(); });
}

void WindowCoordinator::showRotateZoomDialog()
{
    presentAfterCurrentEvent([this] { presentRotateZoomDialog(); });
}

void WindowCoordinator::showLayerPropertiesDialog()
{
    presentAfterCurrentEvent([this] { presentLayerPropertiesDialog(); });
}

QWidget* WindowCoordinator::activeWindowForEditing() const
{
    if (editorWindow_)
        return editorWindow_;
    return QApplication::activeWindow();
}

void WindowCoordinator::presentResizeDialog(ResizeDialogMode mode)
{
    const auto index = store_.activeIndex();
    if (!index || !editingDialogRequesters_.resize)
        return;
    // A copy: the dialog runs a nested loop in which the open projects may change.
    const PaintProject project = store_.openProjects()[size_t(*index)];
    const auto response = editingDialogRequesters_.resize(mode, project, store_.lastCanvasResizeAnchor(),
                                                          activeWindowForEditing());
    if (!response)
        return;
    // The mode shown when OK was pressed decides, whichever command opened the dialog.
    if (response->mode == ResizeDialogMode::canvas)
        store_.resizeActiveCanvas(response->result);
    else
        store_.resizeActiveImage(response->result);
}

void WindowCoordinator::presentAlignObjectDialog()
{
    if (!store_.hasActiveProject() || !editingDialogRequesters_.alignObject)
        return;
    // The canvas shows the project as the dialog would leave it, its history the project before:
    // nothing else changes the project until the dialog has put one of the two back.
    const ProjectChangeGate::Hold hold;
    store_.beginAlignObjectPreview();
    QPointer<WindowCoordinator> self(this);
    const auto action = editingDialogRequesters_.alignObject(activeWindowForEditing(), [self](AlignObjectAction tried) {
        // Each preview starts again from the project as it was when the dialog opened.
        if (self)
            self->store_.previewAlignObject(tried);
    });
    if (action)
        store_.commitAlignObjectPreview();
    else
        store_.cancelAlignObjectPreview();
}

void WindowCoordinator::presentColorRemovalDialog()
{
    if (!store_.hasActiveProject() || !editingDialogRequesters_.colorRemoval)
        return;
    // As for the alignment: nothing else changes the project while its preview shows.
    const ProjectChangeGate::Hold hold;
    store_.beginColorRemovalPreview();
    QPointer<WindowCoordinator> self(this);
    const auto settings = editingDialogRequesters_.colorRemoval(
        store_.primaryColor(), store_.secondaryColor(), activeWindowForEditing(),
        [self](const ColorRemovalSettings& tried) {
            if (self)
                self->store_.previewColorRemoval(tried);
        });
    if (!settings) {
        store_.cancelColorRemovalPreview();
        return;
    }
    // Exactly the returned settings are kept, whatever the last preview showed.
    store_.previewColorRemoval(*settings);
    store_.commitColorRemovalPreview();
}

void WindowCoordinator::presentRotateZoomDialog()
{
    if (!store_.hasActiveProject() || !editingDialogRequesters_.rotateZoom)
        return;
    if (const auto result = editingDialogRequesters_.rotateZoom(activeWindowForEditing()))
        store_.rotateZoomSelectedLayer(*result);
}

void WindowCoordinator::presentLayerPropertiesDialog()
{
    if (!editingDialogRequesters_.layerProperties)
        return;
    const auto layer = store_.selectedLayerForProperties();
    if (!layer)
        return;
    if (const auto result = editingDialogRequesters_.layerProperties(*layer, activeWindowForEditing()))
        store_.applySelectedLayerProperties(*result);
}
