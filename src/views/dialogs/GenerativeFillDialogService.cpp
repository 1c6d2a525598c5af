#include "views/dialogs/GenerativeFillDialogService.h"

#include "views/dialogs/GuardedDialogWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace GenerativeFillDialogService {

QWidget* present(QWidget*, GenerativeFillDialogView::Generate generate)
{
    auto* window = new GuardedDialogWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("Sablecrest.GenerativeFill"));
    window->setWindowTitle(QStringLiteral("Generative Fill"));
    window->setWindowModality(Qt::NonModal);

    // Cancel and a finished fill close the window; closing twice does nothing more.
    const QPointer<GuardedDialogWindow> guard(window);
    const auto closeWindow = [guard] {
        if (guard)
            guard->close();
    };
    auto* view = new GenerativeFillDialogView(std::move(generate), closeWindow, closeWindow, window);
    // Escape is Cancel, which waits while a fill runs; the title-bar button always closes, and
    // a fill that is running then still finishes in the store.
    window->setEscapeAllowed([view] { return !view->isGenerating(); });

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // At least the designed size, and taller when a long message needs the room; never resizable.
    view->setMinimumSize(GenerativeFillDialogView::contentWidth, GenerativeFillDialogView::contentHeight);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}
