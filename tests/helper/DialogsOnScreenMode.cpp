#include "views/dialogs/AlignObjectDialogView.h"
#include "views/dialogs/ColorRemovalDialogView.h"
#include "views/dialogs/LayerPropertiesDialogView.h"
#include "views/dialogs/ModalDialogRunner.h"
#include "views/dialogs/NewProjectDialogView.h"
#include "views/dialogs/ResizeDialogView.h"
#include "views/dialogs/RotateZoomDialogView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTextStream>

namespace {

void print(QTextStream& out, const QRect& rect)
{
    out << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height();
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

}

// "dialogs-on-screen": each editing dialog as the program shows it, on the screen the parent
// chose. Prints, in device-independent pixels, the screen's free area ("screen x y w h"), then
// for each dialog its window with its frame ("dialog x y w h <title>") and each of its buttons
// once scrolled into view where its content scrolls ("button x y w h <whole> <name>", on the
// screen, whole 1 when nothing hides part of it).
int runDialogsOnScreen(const QStringList& arguments)
{
    if (!arguments.isEmpty())
        return 2;
    QTextStream out(stdout);
    bool screenPrinted = false;
    ModalDialogRunner::setPresenterForTesting([&](QDialog& dialog) {
        dialog.show();
        settle();
        if (!screenPrinted) {
            out << "screen ";
            print(out, dialog.screen()->availableGeometry());
            out << '\n';
            screenPrinted = true;
        }
        out << "dialog ";
        print(out, dialog.frameGeometry());
        out << ' ' << dialog.windowTitle() << '\n';
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(&dialog))
                continue;
            if (auto* scroller = dialog.findChild<QScrollArea*>(); scroller && scroller->widget()
                && scroller->widget()->isAncestorOf(button))
                scroller->ensureWidgetVisible(button, 0, 0);
            settle();
            out << "button ";
            print(out, QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
            out << ' ' << int(button->visibleRegion().boundingRect() == button->rect()) << ' '
                << (button->text().isEmpty() ? button->accessibleName() : button->text()) << '\n';
        }
        dialog.reject();
    });

    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Poster");
    project.canvasWidth = 800;
    project.canvasHeight = 600;
    ResizeDialogView::request(ResizeDialogMode::image, project, CanvasAnchor::center);
    ResizeDialogView::request(ResizeDialogMode::canvas, project, CanvasAnchor::center);
    AlignObjectDialogView::request([](AlignObjectAction) {});
    ColorRemovalDialogView::request(ColorValue{0, 0, 0, 1}, ColorValue{1, 1, 1, 1}, [](ColorRemovalSettings) {});
    RotateZoomDialogView::request();
    LayerPropertiesDialogView::request(PaintLayer{QUuid::createUuid(), QStringLiteral("Layer 1"), true, false, 1, {}});
    NewProjectDialogView::request(1920, 1080, 72);
    out.flush();
    ModalDialogRunner::setPresenterForTesting({});
    return 0;
}
