/*
 * Collects a feedback text with an optional image, sends both in the background and then swaps the
 * form for a thank-you page. Handlers change a few state members (the attachment, the error and
 * the processing, sending and sent flags) and then call `updateState`, which derives what the
 * widgets show from them. Compression and sending return futures, whose results come back through
 * `whenFinished`. `present` puts the view in a window that refuses to close during an upload.
 */
#include "views/dialogs/FeedbackDialogView.h"

#include "services/online/FeedbackAttachmentService.h"
#include "services/online/FeedbackService.h"
#include "views/widgets/ActivitySpinner.h"
#include "views/dialogs/GuardedDialogWindow.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

const QColor systemBlue(0x0A, 0x84, 0xFF);
const QColor systemGreen(0x34, 0xC7, 0x59);
const QColor systemRed(0xFF, 0x3B, 0x30);

QLabel* secondaryLabel(const QString& text, QWidget* parent, int pixelSize)
{
    QLabel* label = ViewText::plainLabel(text, parent, pixelSize);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Colours the `WindowText` role, which a label draws with unless it was given another foreground
// role. It therefore has no visible effect on labels from `secondaryLabel`, which draw with
// `PlaceholderText`.
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Runs `finished` with the future's result once it ends, on the context's thread; nothing when
// the context is gone by then. A future that ends without a result counts as `ifCancelled`.
template <typename T, typename Finished>
void whenFinished(QObject* context, QFuture<T> future, T ifCancelled, Finished finished)
{
    // As a child of the context, the watcher is destroyed along with it, and `finished` is then
    // never called.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context,
                     [watcher, ifCancelled = std::move(ifCancelled), finished = std::move(finished)] {
                         // Deleted later rather than at once, because this code runs inside the
                         // watcher's own signal.
                         watcher->deleteLater();
                         const QFuture<T> done = watcher->future();
                         // `result()` may only be asked for when a result exists, so a cancelled
                         // or empty future is caught first and replaced by the fallback.
                         finished(done.isCanceled() || done.resultCount() == 0 ? ifCancelled : done.result());
                     });
    // Set after connecting, so that a future which has already ended still delivers its `finished`
    // signal.
    watcher->setFuture(std::move(future));
}

// The icon tile of the header: the symbol on a rounded, lightly tinted square.
QLabel* iconTile(QWidget* parent)
{
    // Twice the pixels at a device pixel ratio of 2: the pixmap is 84 pixels wide, but the drawing
    // below works in units of 42 and stays sharp on dense screens.
    QPixmap tile(42 * 2, 42 * 2);
    tile.setDevicePixelRatio(2);
    tile.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is handed to the label.
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, 42, 42), 11, 11);
        QColor fill = systemBlue;
        fill.setAlphaF(0.12f);
        painter.fillPath(shape, fill);
        // 10 units of margin on either side of a 22-unit symbol add up to the tile's 42.
        SymbolIcons::icon(QStringLiteral("bubble.left.and.bubble.right.fill"), systemBlue).paint(&painter, QRect(10, 10, 22, 22));
    }
    auto* label = new QLabel(parent);
    label->setFixedSize(42, 42);
    label->setPixmap(tile);
    return label;
}

// The JPEG as a 54 × 54 thumbnail, cropped to fill, rounded and outlined; null when the bytes
// do not decode.
QPixmap thumbnailOf(const QByteArray& jpeg, const QColor& outline)
{
    QImage image;
    if (!image.loadFromData(jpeg) || image.isNull())
        return {};
    constexpr int side = 54;
    constexpr qreal scale = 2;
    // Scales until the shorter side reaches 108 pixels and lets the longer one overshoot. A 400 ×
    // 200 image becomes 216 × 108.
    const QImage filled = image.scaled(QSize(side, side) * scale, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap thumbnail(QSize(side, side) * scale);
    thumbnail.setDevicePixelRatio(scale);
    thumbnail.fill(Qt::transparent);
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Inset by half a unit so that the 1-unit outline drawn along this same path stays within the
    // pixmap.
    clip.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 8, 8);
    painter.setClipPath(clip);
    // Takes the centred square out of the scaled image. At 216 × 108 it starts at x = (216 - 108)
    // / 2 = 54, so 54 pixels are dropped on each side.
    const QRectF source((filled.width() - side * scale) / 2, (filled.height() - side * scale) / 2, side * scale, side * scale);
    painter.drawImage(QRectF(0, 0, side, side), filled, source);
    // The outline is centred on the clip path, so with clipping still on its outer half would be
    // cut away.
    painter.setClipping(false);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(clip);
    return thumbnail;
}

}

// Supplies the working versions of the three functions through which the dialog picks a file,
// prepares the image and sends. The view calls nothing else for these steps, so a caller can pass
// substitutes.
FeedbackDialogServices FeedbackDialogServices::standard()
{
    FeedbackDialogServices services;
    services.chooseImage = [](QWidget* parent) -> std::optional<QString> {
        QStringList patterns;
        // Turns the formats Qt can read into a filter such as "Images (*.png *.jpg)". The prefix
        // test leaves out both svg and svgz.
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            if (!format.startsWith("svg"))
                patterns << QStringLiteral("*.") + QString::fromLatin1(format);
        const QString path = QFileDialog::getOpenFileName(
            parent, QStringLiteral("Attach Image"), QString(),
            QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
        // An empty path means the picker was cancelled. `handleImageSelection` takes the missing
        // value as a reason to change nothing.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    services.prepareAttachment = [](const QString& path) { return FeedbackAttachmentService::prepare(path); };
    services.send = [](const QString& feedback, const std::optional<FeedbackImageAttachment>& image) {
        return FeedbackService::send(feedback, image);
    };
    return services;
}

FeedbackDialogView::FeedbackDialogView(FeedbackDialogServices services, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , dismiss_(std::move(dismiss))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildForm());
    confirmation_ = buildConfirmation();
    pages_->addWidget(confirmation_);
    layout->addWidget(pages_);
    // Needs both pages to exist already. This first run also sets the starting look: the spinner,
    // error and sending row are hidden, and Send is disabled because the text is empty.
    updateState();
    editor_->setFocus();
}

QWidget* FeedbackDialogView::buildForm()
{
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(iconTile(form), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(ViewText::plainLabel(QStringLiteral("Give Feedback"), form, 17, QFont::DemiBold));
    titles->addWidget(secondaryLabel(QStringLiteral("Help shape what Sablecrest becomes next."), form, 12));
    header->addLayout(titles, 1);
    column->addLayout(header);

    QLabel* intro = secondaryLabel(QStringLiteral("We take feedback very seriously and work to improve the app quickly, "
                                                  "so every suggestion is appreciated."),
                                   form, 12);
    intro->setWordWrap(true);
    column->addWidget(intro);

    // The text box: the editor with its placeholder, and the counter in its bottom-right corner.
    auto* box = new QWidget(form);
    box->setFixedHeight(106);
    auto* stack = new QGridLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    editor_ = new QPlainTextEdit(box);
    editor_->setObjectName(QStringLiteral("feedback"));
    editor_->setFont(ViewText::font(font(), 13));
    editor_->setPlaceholderText(QStringLiteral("What would make Sablecrest better for you?"));
    editor_->setTabChangesFocus(true);
    // The 18 pixels of bottom padding keep the text clear of the counter that lies over that
    // corner.
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit#feedback { border: 1px solid rgba(128, 128, 128, 80);"
                                          " border-radius: 9px; padding: 4px 4px 18px 4px; background: palette(base); }"));
    // The editor and the counter share one grid cell, which is what places the counter on top of
    // the text box.
    stack->addWidget(editor_, 0, 0);
    counter_ = ViewText::plainLabel(QString(), box, 10);
    // Lets clicks on the counter fall through to the editor beneath it.
    counter_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont digits = counter_->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({digits.family(), QStringLiteral("monospace")});
    counter_->setFont(digits);
    counter_->setContentsMargins(0, 0, 9, 9);
    stack->addWidget(counter_, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    column->addWidget(box);

    column->addWidget(buildAttachmentControl(form));

    errorText_ = ViewText::plainLabel(QString(), form, 12);
    errorText_->setWordWrap(true);
    setTextColour(errorText_, systemRed);
    column->addWidget(errorText_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    sendingRow_ = new QWidget(form);
    auto* sending = new QHBoxLayout(sendingRow_);
    sending->setContentsMargins(0, 0, 0, 0);
    sending->setSpacing(8);
    sending->addWidget(new ActivitySpinner(sendingRow_));
    sending->addWidget(secondaryLabel(QStringLiteral("Sending feedback…"), sendingRow_, 12));
    buttons->addWidget(sendingRow_);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), form);
    send_ = new QPushButton(QStringLiteral("Send Feedback"), form);
    cancel_->setAutoDefault(false);
    send_->setDefault(true);
    send_->setAutoDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(send_);
    column->addLayout(buttons);

    // Each edit recounts the characters and re-evaluates whether Send is available.
    connect(editor_, &QPlainTextEdit::textChanged, this, &FeedbackDialogView::updateState);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!isSending_ && dismiss_)
            dismiss_();
    });
    connect(send_, &QPushButton::clicked, this, &FeedbackDialogView::sendFeedback);
    return form;
}

// Builds two pages that take turns: the attach button with its hint at index 0 and the attached
// image at index 1. `updateState` selects them by number, so the order in which they are added
// matters.
QWidget* FeedbackDialogView::buildAttachmentControl(QWidget* parent)
{
    attachmentPages_ = new QStackedWidget(parent);

    auto* empty = new QWidget(attachmentPages_);
    empty->setFixedHeight(54);
    auto* emptyRow = new QHBoxLayout(empty);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(10);
    attach_ = new QPushButton(SymbolIcons::icon(QStringLiteral("photo.badge.plus")), QStringLiteral("Attach Image…"), empty);
    attach_->setAutoDefault(false);
    emptyRow->addWidget(attach_);
    compressingSpinner_ = new ActivitySpinner(empty, 14);
    emptyRow->addWidget(compressingSpinner_);
    compressingText_ = secondaryLabel(QStringLiteral("Compressing image…"), empty, 10);
    emptyRow->addWidget(compressingText_);
    hint_ = secondaryLabel(QStringLiteral("Optional · compressed before sending"), empty, 10);
    emptyRow->addWidget(hint_);
    emptyRow->addStretch(1);
    attachmentPages_->addWidget(empty);

    auto* attached = new QWidget(attachmentPages_);
    attached->setObjectName(QStringLiteral("attachmentBox"));
    attached->setAttribute(Qt::WA_StyledBackground);
    attached->setStyleSheet(
        QStringLiteral("QWidget#attachmentBox { background: rgba(128, 128, 128, 30); border-radius: 10px; }"));
    auto* attachedRow = new QHBoxLayout(attached);
    attachedRow->setContentsMargins(8, 8, 8, 8);
    attachedRow->setSpacing(12);
    thumbnail_ = new QLabel(attached);
    thumbnail_->setFixedSize(54, 54);
    attachedRow->addWidget(thumbnail_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    attachmentName_ = ViewText::plainLabel(QString(), attached, 12);
    // With its width hint ignored and a minimum of 1, a long file name cannot widen the dialog,
    // whose size follows its layout.
    attachmentName_->setMinimumWidth(1);
    attachmentName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(attachmentName_);
    attachmentSize_ = secondaryLabel(QString(), attached, 10);
    texts->addWidget(attachmentSize_);
    attachedRow->addLayout(texts, 1);
    remove_ = new QPushButton(QStringLiteral("Remove"), attached);
    remove_->setAutoDefault(false);
    attachedRow->addWidget(remove_);
    attachmentPages_->addWidget(attached);
    // Room for the 54-pixel thumbnail with a margin of 8 above and below, so the form keeps its
    // height when the pages switch.
    attachmentPages_->setFixedHeight(70);

    connect(attach_, &QPushButton::clicked, this, [this] {
        if (isProcessingImage_ || isSending_ || !services_.chooseImage)
            return;
        handleImageSelection(services_.chooseImage(window()));
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (isSending_)
            return;
        // The thumbnail and texts keep their old content on the page that is now hidden;
        // `showAttachment` overwrites them when another image arrives.
        attachment_.reset();
        updateState();
    });
    return attachmentPages_;
}

QWidget* FeedbackDialogView::buildConfirmation()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(14);
    column->addStretch(1);
    auto* check = new QLabel(page);
    check->setPixmap(SymbolIcons::icon(QStringLiteral("checkmark.circle.fill"), systemGreen).pixmap(48, 48));
    column->addWidget(check, 0, Qt::AlignHCenter);
    column->addWidget(ViewText::plainLabel(QStringLiteral("Feedback sent"), page, 17, QFont::DemiBold), 0, Qt::AlignHCenter);
    QLabel* thanks = secondaryLabel(QStringLiteral("Thank you. Your feedback will help make Sablecrest better."), page, 12);
    thanks->setWordWrap(true);
    thanks->setAlignment(Qt::AlignHCenter);
    column->addWidget(thanks);
    column->addSpacing(8);
    done_ = new QPushButton(QStringLiteral("Done"), page);
    done_->setAutoDefault(true);
    column->addWidget(done_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(done_, &QPushButton::clicked, this, [this] {
        if (dismiss_)
            dismiss_();
    });
    return page;
}

// The limit is written out as text here, while the checks use `maximumCharacters`. A change to one
// has to be made to the other.
QString FeedbackDialogView::counterText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" / 5,000");
}

QString FeedbackDialogView::fileSizeText(qint64 bytes)
{
    // Decimal units, as file sizes are shown to users.
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    // The cut-off sits where rounding would reach 1000 KB. 999,499 bytes gives "999 KB", while
    // 999,500 goes on to the next line and gives "1.0 MB".
    if (bytes < 999'500)
        return QStringLiteral("%1 KB").arg(std::llround(double(bytes) / 1000));
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / 1'000'000, 'f', 1));
}

// Decides both whether the button is enabled and whether `sendFeedback` proceeds. Text consisting
// of blanks is refused, but the length is counted on the untrimmed text, matching the counter.
// Waiting for the image to finish keeps a message from leaving without it.
bool FeedbackDialogView::canSend() const
{
    const QString text = editor_->toPlainText();
    return !FeedbackService::trimmed(text).isEmpty() && FeedbackService::characterCount(text) <= maximumCharacters
        && !isProcessingImage_ && !isSending_;
}

// Starts the compression and returns at once; the outcome arrives later in the callback. The flag
// is raised and shown before the work starts, which blocks a second selection and sending in the
// meantime. An earlier error is cleared so that it does not stand beside the new attempt.
void FeedbackDialogView::handleImageSelection(const std::optional<QString>& path)
{
    if (!path || !services_.prepareAttachment)
        return;
    errorMessage_.reset();
    isProcessingImage_ = true;
    updateState();
    whenFinished(this, services_.prepareAttachment(*path),
                 Result<FeedbackImageAttachment>(Failure{FeedbackAttachmentError::compressionFailed()}),
                 [this](const Result<FeedbackImageAttachment>& prepared) {
                     if (prepared.ok()) {
                         attachment_ = prepared.value();
                         // Drawn once per attachment, not on every keystroke: decoding a large
                         // JPEG each time would make typing lag.
                         showAttachment();
                     } else
                         errorMessage_ = prepared.error();
                     // Cleared on success and failure alike, and before `updateState`, which would
                     // otherwise keep the spinner showing and Send disabled.
                     isProcessingImage_ = false;
                     updateState();
                 });
}

// Checks `canSend` again, so a call that does not come from the enabled button is held to the same
// conditions. On failure the text and attachment are left as they were and the form becomes
// editable again, ready for another try.
void FeedbackDialogView::sendFeedback()
{
    if (!canSend() || !services_.send)
        return;
    errorMessage_.reset();
    isSending_ = true;
    updateState();
    // The trimmed text is what gets sent. If the future ends without a result, the default server
    // message is shown as the error.
    whenFinished(this, services_.send(FeedbackService::trimmed(editor_->toPlainText()), attachment_),
                 Status(Failure{FeedbackError::defaultServerMessage()}), [this](const Status& sent) {
                     if (sent.ok()) {
                         isSent_ = true;
                     } else {
                         errorMessage_ = sent.error();
                     }
                     isSending_ = false;
                     updateState();
                 });
}

// Fills the attachment page from `attachment_` but does not bring it forward; the caller's
// `updateState` does that.
void FeedbackDialogView::showAttachment()
{
    if (!attachment_)
        return;
    const QPixmap thumbnail = thumbnailOf(attachment_->data, palette().color(QPalette::Mid));
    // When the bytes do not decode, the picture's place is hidden while the name and size still
    // appear.
    thumbnail_->setVisible(!thumbnail.isNull());
    thumbnail_->setPixmap(thumbnail);
    const QFontMetrics metrics(attachmentName_->font());
    // The label's page may not have been laid out yet, in which case its width says little, so at
    // least 260 pixels are assumed: a width of 100 elides at 260, one of 300 at 300. The tooltip
    // carries the full name.
    attachmentName_->setText(
        metrics.elidedText(attachment_->originalFilename, Qt::ElideMiddle, std::max(260, attachmentName_->width())));
    attachmentName_->setToolTip(ViewText::plainToolTip(attachment_->originalFilename));
    attachmentSize_->setText(QStringLiteral("Compressed JPEG · ") + fileSizeText(attachment_->data.size()));
}

// Can be called at any time and as often as needed, since it works from the current state and not
// from what changed. Once the feedback is sent, it shows the confirmation and leaves the form
// alone.
void FeedbackDialogView::updateState()
{
    if (isSent_) {
        // Makes the switch just once, so a later call does not pull the focus back to Done. The
        // default moves along with the page, or Return would still belong to the hidden Send
        // button.
        if (pages_->currentWidget() != confirmation_) {
            pages_->setCurrentWidget(confirmation_);
            send_->setDefault(false);
            done_->setDefault(true);
            done_->setFocus();
        }
        return;
    }
    const qsizetype count = FeedbackService::characterCount(editor_->toPlainText());
    counter_->setText(counterText(count));
    // Text exactly at the limit keeps the normal colour and can be sent; one character more turns
    // the counter red.
    setTextColour(counter_, count > maximumCharacters ? systemRed : palette().color(QPalette::PlaceholderText));

    editor_->setReadOnly(isSending_);
    editor_->setEnabled(!isSending_);
    attachmentPages_->setCurrentIndex(attachment_ ? 1 : 0);
    attach_->setEnabled(!isProcessingImage_ && !isSending_);
    compressingSpinner_->setVisible(isProcessingImage_);
    compressingText_->setVisible(isProcessingImage_);
    hint_->setVisible(!isProcessingImage_);
    remove_->setEnabled(!isSending_);

    errorText_->setText(errorMessage_.value_or(QString()));
    errorText_->setVisible(errorMessage_.has_value());
    sendingRow_->setVisible(isSending_);
    cancel_->setEnabled(!isSending_);
    send_->setEnabled(canSend());
}

// Shows the window and returns without waiting for an answer. The window deletes itself when
// closed, so a caller that keeps the returned pointer must allow for it becoming invalid.
QWidget* FeedbackDialogView::present(QWidget* parent, FeedbackDialogServices services)
{
    auto* window = new GuardedDialogWindow(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("Sablecrest.Feedback"));
    window->setWindowTitle(QStringLiteral("Give Feedback"));
    // Turns null when the window is destroyed, so a dismissal arriving after that does nothing.
    const QPointer<GuardedDialogWindow> guard(window);
    auto* view = new FeedbackDialogView(std::move(services), [guard] {
        if (guard)
            guard->close();
    }, window);
    // While the upload runs the form can only wait.
    window->setEscapeAllowed([view] { return !view->isSending(); });
    // Closing destroys the view and, with it, the watcher that waits for the upload, so the
    // outcome could no longer be shown.
    window->setCloseAllowed([view] { return !view->isSending(); });
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // At least the designed size, and taller when a long message needs the room; never resizable.
    view->setMinimumSize(contentWidth, contentHeight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Modal to the window it belongs to, like a sheet; the rest of the program stays usable.
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    view->feedbackEditor()->setFocus();
    return window;
}
