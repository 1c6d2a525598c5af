#include "views/dialogs/ModalDialogRunner.h"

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
    dialog.setFixedSize(dialog.sizeHint().expandedTo(contentSize));

    // A copy, so a presenter that replaces itself while it runs stays alive until it returns.
    const Presenter presenter = testPresenter();
    if (presenter)
        presenter(dialog);
    else
        dialog.exec();
}

}
