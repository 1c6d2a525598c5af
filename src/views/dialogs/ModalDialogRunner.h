#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// Runs an editing dialog application-modally and hands back the value it finished with,
// or nothing when it was cancelled (its cancel button or Escape) or its window closed.
// The dialog is centred on the screen; the window the command came from is accepted by the
// dialog services but does not place the dialog. On a screen smaller than the dialog, it takes
// the screen's free area and its content scrolls.
//
// Tests replace the modal loop with a presenter that gets the built dialog instead of a
// shown one; it answers by driving the dialog's widgets or the finish and cancel callbacks.
namespace ModalDialogRunner {

using Presenter = std::function<void(QDialog& dialog)>;

// Replaces QDialog::exec() for every later run; an empty presenter restores it.
void setPresenterForTesting(Presenter presenter);

// Sets up the dialog window (title, content size, title bar with only a close button,
// application modality) and runs it through exec() or the test presenter. Used by request().
void run(QDialog& dialog, const QString& title, const QSize& contentSize, QWidget* content);

// `content` builds the dialog's view from a finish callback (stores the value and ends the
// dialog) and a cancel callback (ends it without a value). The view is owned by the dialog.
template <typename Result>
std::optional<Result> request(const QString& title, const QSize& contentSize,
                              const std::function<QWidget*(std::function<void(Result)> finish,
                                                           std::function<void()> cancel)>& content)
{
    std::optional<Result> result;
    QDialog dialog;
    // The first way out counts: finishing, cancelling or closing the window.
    bool ended = false;
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&ended] { ended = true; });
    const std::function<void(Result)> finish = [&result, &dialog, &ended](Result value) {
        if (ended)
            return;
        ended = true;
        result = std::move(value);
        dialog.done(QDialog::Accepted);
    };
    const std::function<void()> cancel = [&dialog, &ended] {
        if (ended)
            return;
        ended = true;
        dialog.done(QDialog::Rejected);
    };
    run(dialog, title, contentSize, content(finish, cancel));
    return result;
}

}
