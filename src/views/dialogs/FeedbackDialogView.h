#pragma once

#include "models/Result.h"
#include "services/online/FeedbackImageAttachment.h"

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActivitySpinner;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// What the feedback form reaches outside itself; tests replace each piece.
struct FeedbackDialogServices {
    // The image open panel: the picked file's path, or nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent)> chooseImage;
    // Compresses the picked file off the main thread.
    std::function<QFuture<Result<FeedbackImageAttachment>>(const QString& path)> prepareAttachment;
    // Posts the (trimmed) text with the optional attachment.
    std::function<QFuture<Status>(const QString& feedback, const std::optional<FeedbackImageAttachment>& image)> send;

    // The file dialog, the attachment compression and the feedback upload of the program.
    static FeedbackDialogServices standard();
};

// The "Give Feedback" form: up to 5,000 characters of text and one optional image, compressed
// before anything is sent. Sending runs without blocking; on success the form turns into a
// thank-you view with Done, and a failure shows its description in red, keeping the text and
// the image for another try. Nothing survives closing.
class FeedbackDialogView : public QWidget {
    Q_OBJECT

public:
    FeedbackDialogView(FeedbackDialogServices services, std::function<void()> dismiss, QWidget* parent = nullptr);

    // Opens a new form in a window of its own over `parent` (modal to that window only) and
    // returns at once; the window deletes itself when closed.
    static QWidget* present(QWidget* parent, FeedbackDialogServices services = FeedbackDialogServices::standard());

    static constexpr int contentWidth = 500;
    static constexpr int contentHeight = 420;
    static constexpr qsizetype maximumCharacters = 5000;

    bool isSending() const { return isSending_; }
    bool isProcessingImage() const { return isProcessingImage_; }
    bool isSent() const { return isSent_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<FeedbackImageAttachment>& attachment() const { return attachment_; }
    bool canSend() const;

    // "1234 / 5,000": the untrimmed text's user-perceived characters.
    static QString counterText(qsizetype count);
    // The attachment's size as a file size: "812 bytes", "245 KB", "1.4 MB".
    static QString fileSizeText(qint64 bytes);

    QPlainTextEdit* feedbackEditor() const { return editor_; }
    QLabel* counter() const { return counter_; }
    QPushButton* attachButton() const { return attach_; }
    QLabel* attachmentHint() const { return hint_; }
    QLabel* attachmentName() const { return attachmentName_; }
    QLabel* attachmentSize() const { return attachmentSize_; }
    QLabel* thumbnail() const { return thumbnail_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* errorText() const { return errorText_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* doneButton() const { return done_; }
    QWidget* sendingRow() const { return sendingRow_; }
    QWidget* confirmation() const { return confirmation_; }

    // The open panel's answer: a picked file is compressed into the attachment.
    void handleImageSelection(const std::optional<QString>& path);
    void sendFeedback();

private:
    QWidget* buildForm();
    QWidget* buildAttachmentControl(QWidget* parent);
    QWidget* buildConfirmation();
    void updateState();
    void showAttachment();

    FeedbackDialogServices services_;
    std::function<void()> dismiss_;
    bool isProcessingImage_ = false;
    bool isSending_ = false;
    bool isSent_ = false;
    std::optional<QString> errorMessage_;
    std::optional<FeedbackImageAttachment> attachment_;

    QStackedWidget* pages_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* counter_ = nullptr;
    QStackedWidget* attachmentPages_ = nullptr;
    QPushButton* attach_ = nullptr;
    ActivitySpinner* compressingSpinner_ = nullptr;
    QLabel* compressingText_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLabel* attachmentName_ = nullptr;
    QLabel* attachmentSize_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* sendingRow_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
    QWidget* confirmation_ = nullptr;
    QPushButton* done_ = nullptr;
};
