#pragma once

#include "models/GenerativeFillRequest.h"
#include "models/Result.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

class ActivitySpinner;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The content of the "Generative Fill" window: a prompt, the image model and whether the whole
// canvas goes along as context. Generate hands a request to the operation its opener supplied
// and waits for it without blocking anything; success closes the window, a failure shows its
// description and keeps every value for another try. While a fill runs the controls and Cancel
// are disabled.
class GenerativeFillDialogView : public QWidget {
    Q_OBJECT

public:
    // Starts the work for a request; the future ends on the main thread with its outcome.
    using Generate = std::function<QFuture<Status>(const GenerativeFillRequest&)>;

    GenerativeFillDialogView(Generate generate, std::function<void()> cancel, std::function<void()> close,
                             QWidget* parent = nullptr);

    bool isGenerating() const { return isGenerating_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // The request Generate would send now: the prompt trimmed at both ends, line breaks inside kept.
    GenerativeFillRequest currentRequest() const;
    bool canGenerate() const;

    QPlainTextEdit* promptEditor() const { return prompt_; }
    QComboBox* modelMenu() const { return model_; }
    QCheckBox* canvasContextSwitch() const { return canvasContext_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* statusText() const { return progressText_; }
    QLabel* errorText() const { return errorText_; }

    static constexpr int contentWidth = 520;
    static constexpr int contentHeight = 384;

private:
    void startGenerating();
    void finishGenerating(const Status& status);
    void updateState();

    Generate generateOperation_;
    std::function<void()> cancelCallback_;
    std::function<void()> closeCallback_;
    bool isGenerating_ = false;
    std::optional<QString> errorMessage_;

    QPlainTextEdit* prompt_ = nullptr;
    QComboBox* model_ = nullptr;
    QCheckBox* canvasContext_ = nullptr;
    QWidget* progressRow_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* generate_ = nullptr;
};
