/*
 * Lays out the fill form and runs one fill at a time through an operation passed in from outside.
 * Two members, isGenerating_ and errorMessage_, hold the state of a run; updateState turns them
 * and the prompt text into what is enabled and shown, so it must follow every change to either one
 * while the form stays in use. startGenerating copies the form into a request, locks the form and
 * watches the future. finishGenerating receives the outcome and either calls the close callback or
 * stores the error and unlocks the form.
 */
#include "views/dialogs/GenerativeFillDialogView.h"

#include "views/widgets/ActivitySpinner.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QColor systemBlue(0x0A, 0x84, 0xFF);
const QColor systemRed(0xFF, 0x3B, 0x30);

// The colour comes from the palette's placeholder role rather than a fixed value, so these labels
// follow the palette in use.
QLabel* secondaryLabel(const QString& text, QWidget* parent, int pixelSize)
{
    QLabel* label = ViewText::plainLabel(text, parent, pixelSize);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}

GenerativeFillDialogView::GenerativeFillDialogView(Generate generate, std::function<void()> cancel,
                                                   std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , generateOperation_(std::move(generate))
    , cancelCallback_(std::move(cancel))
    , closeCallback_(std::move(close))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    // Header: the symbol, the title with its "Beta" badge and the subtitle.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("sparkles"), systemBlue).pixmap(22, 22));
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(ViewText::plainLabel(QStringLiteral("Generative Fill"), this, 17, QFont::DemiBold));
    QLabel* badge = ViewText::plainLabel(QStringLiteral("Beta"), this, 10, QFont::Bold);
    // The text colour follows systemBlue, but the background repeats its channels in decimal
    // (0x0A, 0x84, 0xFF are 10, 132, 255), so a change to the constant has to be made here too.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(10, 132, 255, 41); border-radius: 8px;"
                                        " padding: 2px 7px; }")
                             .arg(systemBlue.name()));
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    titles->addWidget(secondaryLabel(
        QStringLiteral("Replace selected pixels using your OpenAI API key. Results may vary."), this, 12));
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The prompt.
    auto* promptSection = new QVBoxLayout;
    promptSection->setSpacing(7);
    promptSection->addWidget(secondaryLabel(QStringLiteral("Prompt"), this, 12));
    prompt_ = new QPlainTextEdit(this);
    prompt_->setObjectName(QStringLiteral("prompt"));
    prompt_->setFont(ViewText::font(font(), 13));
    prompt_->setFixedHeight(92);
    // Without this, Tab would type a tab character and keyboard users could not move on from the
    // prompt.
    prompt_->setTabChangesFocus(true);
    // The selector matches the object name set above; renaming one without the other drops the
    // border and padding.
    prompt_->setStyleSheet(QStringLiteral("QPlainTextEdit#prompt { border: 1px solid rgba(128, 128, 128, 80);"
                                          " border-radius: 7px; padding: 4px; background: palette(base); }"));
    promptSection->addWidget(prompt_);
    column->addLayout(promptSection);

    // The image model.
    auto* modelSection = new QVBoxLayout;
    modelSection->setSpacing(7);
    modelSection->addWidget(secondaryLabel(QStringLiteral("Image model"), this, 12));
    model_ = new QComboBox(this);
    // Each entry shows the menu title but carries the raw value as its data. currentRequest reads
    // only the data, so titles can change without affecting requests.
    for (const GenerativeFillImageModel model : enumAllCases<GenerativeFillImageModel>())
        model_->addItem(menuTitle(model), rawValue(model));
    model_->setCurrentIndex(0);
    model_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    modelSection->addWidget(model_);
    column->addLayout(modelSection);

    // Whether the whole canvas goes along.
    auto* contextSection = new QVBoxLayout;
    contextSection->setSpacing(2);
    canvasContext_ = new QCheckBox(QStringLiteral("Provide canvas context"), this);
    canvasContext_->setChecked(true);
    contextSection->addWidget(canvasContext_);
    QLabel* contextHelp = secondaryLabel(
        QStringLiteral("Sends a flattened full-canvas image so the model can complete nearby content."), this, 10);
    contextHelp->setWordWrap(true);
    contextHelp->setContentsMargins(24, 0, 0, 0);
    contextSection->addWidget(contextHelp);
    column->addLayout(contextSection);

    // Status: the spinner while a fill runs, else the last failure, else nothing.
    progressRow_ = new QWidget(this);
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    spinner_ = new ActivitySpinner(progressRow_);
    progress->addWidget(spinner_);
    progressText_ = secondaryLabel(QStringLiteral("Generating and applying pixels..."), progressRow_, 13);
    progress->addWidget(progressText_);
    progress->addStretch(1);
    column->addWidget(progressRow_);
    errorText_ = ViewText::plainLabel(QString(), this, 12);
    errorText_->setWordWrap(true);
    // Works on a copy of the label's palette so that only the text colour changes and the other
    // roles stay as they were.
    QPalette red = errorText_->palette();
    red.setColor(QPalette::WindowText, systemRed);
    errorText_->setPalette(red);
    column->addWidget(errorText_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    generate_ = new QPushButton(QStringLiteral("Generate"), this);
    for (QPushButton* button : {cancel_, generate_}) {
        button->setFixedWidth(104);
        buttons->addWidget(button);
    }
    // Enter presses Generate from controls that leave the key unused, while in the prompt it makes
    // a line break. Cancel gives up auto-default so that it does not take over as the default
    // button when it gets the focus.
    generate_->setDefault(true);
    generate_->setAutoDefault(true);
    cancel_->setAutoDefault(false);
    column->addLayout(buttons);

    connect(prompt_, &QPlainTextEdit::textChanged, this, &GenerativeFillDialogView::updateState);
    connect(generate_, &QPushButton::clicked, this, &GenerativeFillDialogView::startGenerating);
    // The flag is tested as well as the button being disabled, so the callback is not run during a
    // fill however the click arrives.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!isGenerating_ && cancelCallback_)
            cancelCallback_();
    });
    // Sets the starting state: with an empty prompt Generate is disabled, and the progress row and
    // the error label are hidden.
    updateState();
    prompt_->setFocus();
}

GenerativeFillRequest GenerativeFillDialogView::currentRequest() const
{
    GenerativeFillRequest request;
    request.prompt = prompt_->toPlainText().trimmed();
    // The menu's data is turned back into the enum; a string that matches no model falls back to
    // gptImage2, so the request has a model in every case.
    request.model = enumFromRawValue<GenerativeFillImageModel>(model_->currentData().toString())
                        .value_or(GenerativeFillImageModel::gptImage2);
    request.providesCanvasContext = canvasContext_->isChecked();
    return request;
}

// A prompt of blanks alone trims to nothing and counts as empty. The button state and the guard in
// startGenerating both use this test, so they cannot disagree.
bool GenerativeFillDialogView::canGenerate() const
{
    return !isGenerating_ && !prompt_->toPlainText().trimmed().isEmpty();
}

void GenerativeFillDialogView::startGenerating()
{
    // Checked before any state changes, so a second start during a fill leaves the running one
    // alone.
    if (!canGenerate() || !generateOperation_)
        return;
    const GenerativeFillRequest request = currentRequest();
    // The old error is dropped and the flag set before the operation is called, so the form is
    // already locked when the work begins.
    errorMessage_.reset();
    isGenerating_ = true;
    updateState();

    // The watcher belongs to the view: a window closed meanwhile takes it along, and the
    // outcome of the running fill is then simply not shown.
    auto* watcher = new QFutureWatcher<Status>(this);
    // Connected before setFuture below, so that even a future that has already ended is reported.
    connect(watcher, &QFutureWatcher<Status>::finished, this, [this, watcher] {
        // Deleted later, not at once, because this code runs inside the watcher's own signal and
        // still reads its future.
        watcher->deleteLater();
        const QFuture<Status> future = watcher->future();
        // A cancelled future, or one that ended without a value, may have no result to read. It
        // becomes an ordinary failure, which unlocks the form again.
        if (future.isCanceled() || future.resultCount() == 0)
            finishGenerating(Failure{QStringLiteral("The request was cancelled.")});
        else
            finishGenerating(future.result());
    });
    watcher->setFuture(generateOperation_(request));
}

void GenerativeFillDialogView::finishGenerating(const Status& status)
{
    // On success isGenerating_ stays true, so no second fill can start from this view before it
    // closes.
    if (status.ok()) {
        // The window goes away: the view stays as it was until then.
        if (closeCallback_)
            closeCallback_();
        return;
    }
    // Both members are set before the update, because the error label appears only when a message
    // is present and the flag is off.
    errorMessage_ = status.error();
    isGenerating_ = false;
    updateState();
}

void GenerativeFillDialogView::updateState()
{
    // The casts give the list one element type, which the loop needs to deduce it. Generate is
    // left out because it also depends on the prompt.
    for (QWidget* control : {static_cast<QWidget*>(prompt_), static_cast<QWidget*>(model_),
                             static_cast<QWidget*>(canvasContext_), static_cast<QWidget*>(cancel_)})
        control->setEnabled(!isGenerating_);
    generate_->setEnabled(canGenerate());
    progressRow_->setVisible(isGenerating_);
    errorText_->setText(errorMessage_.value_or(QString()));
    errorText_->setVisible(!isGenerating_ && errorMessage_.has_value());
}
