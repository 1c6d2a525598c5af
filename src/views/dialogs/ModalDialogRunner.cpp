#include "views/dialogs/ModalDialogRunner.h"

#include "views/widgets/ScreenRoom.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace ModalDialogRunner {
namespace {

Presenter& testPresenter()
{
    static Presenter presenter;
    return presenter;
}

}

void setPresenterForTesting(Presenter presenter) { testPresenter() = std::move(presenter); }

void run(QDialog& dialog, const QString& title, const QSize& contentSize, QWidget* content)
{
    dialog.setWindowTitle(title);
    // A titled window with a close button only: not resizable, no minimise or maximise.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    // The dialog's size, grown where the content needs more (larger fonts), then fixed.
    QSize size = dialog.sizeHint().expandedTo(contentSize);
    // On a screen too small for it (a scaled laptop screen) the dialog takes the room there is,
    // its frame on the screen, and its content scrolls: every field and button stays in reach.
    const QSize room = ScreenRoom::forWindowContent(QGuiApplication::primaryScreen(), false);
    if (content && (size.width() > room.width() || size.height() > room.height())) {
        auto* scroller = new QScrollArea(&dialog);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        layout->removeWidget(content);
        scroller->setWidget(content);
        layout->addWidget(scroller);
        // Beside or below the content, the scroll bar that will take its place.
        const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
        if (size.height() > room.height())
            size.rwidth() += bar;
        if (size.width() > room.width())
            size.rheight() += bar;
        size = size.boundedTo(room);
    }
    dialog.setFixedSize(size);

    // A copy, so a presenter that replaces itself while it runs stays alive until it returns.
    const Presenter presenter = testPresenter();
    if (presenter)
        presenter(dialog);
    else
        dialog.exec();
}

}
