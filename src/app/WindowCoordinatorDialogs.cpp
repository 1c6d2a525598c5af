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
    presentAfterCurrentEvent([this, mode, askedOn = store_.activeProjectID()] { presentResizeDialog(mode, askedOn); });
}

void WindowCoordinator::showAlignObjectDialog()
{
    presentAfterCurrentEvent([this, askedOn = store_.activeProjectID()] { presentAlignObjectDialog(askedOn); });
}

void WindowCoordinator::showColorRemovalDialog()
{
    presentAfterCurrentEvent([this, askedOn = store_.activeProjectID()] { presentColorRemovalDialog(askedOn); });
}

void WindowCoordinator::showRotateZoomDialog()
{
    presentAfterCurrentEvent([this, askedOn = store_.activeProjectID()] { presentRotateZoomDialog(askedOn); });
}

void WindowCoordinator::showLayerPropertiesDialog()
{
    presentAfterCurrentEvent([this, askedOn = store_.activeProjectID()] { presentLayerPropertiesDialog(askedOn); });
}

QWidget* WindowCoordinator::activeWindowForEditing() const
{
    if (editorWindow_)
        return editorWindow_;
    return QApplication::activeWindow();
}

// The dialogs without a preview hold nothing while they are up: something may bring another tab
// forward meanwhile (a file handed over, a generative fill's answer), and the answer is still for
// the project the dialog was asked on.
void WindowCoordinator::presentResizeDialog(ResizeDialogMode mode, const std::optional<QUuid>& askedOn)
{
    if (!editingDialogRequesters_.resize || !bringForward(askedOn))
        return;
    // A copy: the dialog runs a nested loop in which the open projects may change.
    const PaintProject project = store_.openProjects()[size_t(*store_.activeIndex())];
    const auto response = editingDialogRequesters_.resize(mode, project, store_.lastCanvasResizeAnchor(),
                                                          activeWindowForEditing());
    if (!response || !bringForward(askedOn))
        return;
    // The mode shown when OK was pressed decides, whichever command opened the dialog.
    if (response->mode == ResizeDialogMode::canvas)
        store_.resizeActiveCanvas(response->result);
    else
        store_.resizeActiveImage(response->result);
}

void WindowCoordinator::presentAlignObjectDialog(const std::optional<QUuid>& askedOn)
{
    if (!editingDialogRequesters_.alignObject || !bringForward(askedOn))
        return;
    // The canvas shows the project as the dialog would leave it, its history the project before:
    // nothing else changes the project until the dialog has put one of the two back.
    const ProjectChangeGate::DialogHold hold;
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

void WindowCoordinator::presentColorRemovalDialog(const std::optional<QUuid>& askedOn)
{
    if (!editingDialogRequesters_.colorRemoval || !bringForward(askedOn))
        return;
    // As for the alignment: nothing else changes the project while its preview shows.
    const ProjectChangeGate::DialogHold hold;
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

void WindowCoordinator::presentRotateZoomDialog(const std::optional<QUuid>& askedOn)
{
    if (!editingDialogRequesters_.rotateZoom || !bringForward(askedOn))
        return;
    const auto result = editingDialogRequesters_.rotateZoom(activeWindowForEditing());
    if (result && bringForward(askedOn))
        store_.rotateZoomSelectedLayer(*result);
}

void WindowCoordinator::presentLayerPropertiesDialog(const std::optional<QUuid>& askedOn)
{
    if (!editingDialogRequesters_.layerProperties || !bringForward(askedOn))
        return;
    const auto layer = store_.selectedLayerForProperties();
    if (!layer)
        return;
    const auto result = editingDialogRequesters_.layerProperties(*layer, activeWindowForEditing());
    if (result && bringForward(askedOn))
        store_.applySelectedLayerProperties(*result);
}
