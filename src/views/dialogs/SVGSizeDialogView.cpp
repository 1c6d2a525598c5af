/*
 * Asks for the pixel size at which an SVG is imported, keeping the answer in a copy of the given
 * state. An edit of either field goes to state_, and showState() then writes both fields back from
 * it, so a change of one side can show in the other. Import commits the fields and passes
 * state_.importResult() to the accept callback; Cancel calls its own callback without a result.
 */
#include "views/dialogs/SVGSizeDialogView.h"

#include "views/dialogs/ModalDialogRunner.h"
#include "views/widgets/DialogNumberField.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    // Plain text is forced because QLabel otherwise guesses the format, and a text that looks like
    // markup would be rendered instead of shown as written.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    // One width for the three captions lines up their right edges and the fields beside them.
    label->setFixedWidth(88);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}

SVGSizeDialogView::SVGSizeDialogView(const SVGSizeDialogState& initial,
                                     std::function<void(SVGImportSizeResult)> accept,
                                     std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , state_(initial)
    , accept_(std::move(accept))
    , cancelCallback_(std::move(cancel))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    QFont titleFont = font();
    titleFont.setPixelSize(17);
    auto* icon = new QLabel(this);
    // Falls back to the generic text icon when the theme has no rich-text one.
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("text-richtext"), QIcon::fromTheme(QStringLiteral("text-x-generic")))
                        .pixmap(22, 22));
    header->addWidget(icon);
    QLabel* title = plainLabel(QStringLiteral("Import SVG"), this);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);

    QLabel* explanation = plainLabel(QStringLiteral("Choose the raster size for this SVG. Aspect ratio is locked."), this);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto* sizeBox = new QGroupBox(QStringLiteral("Size"), this);
    auto* grid = new QGridLayout(sizeBox);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(10, 8, 10, 8);
    // Left empty here; showState() fills it at the end of the constructor.
    original_ = plainLabel(QString(), sizeBox);
    original_->setForegroundRole(QPalette::PlaceholderText);
    width_ = new DialogNumberField(DialogNumberField::Style{.fieldWidth = 120, .hasStepper = true, .suffix = QStringLiteral("pixels")}, sizeBox);
    height_ = new DialogNumberField(DialogNumberField::Style{.fieldWidth = 120, .hasStepper = true, .suffix = QStringLiteral("pixels")}, sizeBox);
    grid->addWidget(rowLabel(QStringLiteral("Original:"), sizeBox), 0, 0);
    grid->addWidget(original_, 0, 1);
    grid->addWidget(rowLabel(QStringLiteral("Width:"), sizeBox), 1, 0);
    grid->addWidget(width_, 1, 1);
    grid->addWidget(rowLabel(QStringLiteral("Height:"), sizeBox), 2, 0);
    grid->addWidget(height_, 2, 1);
    grid->setColumnStretch(1, 1);
    column->addWidget(sizeBox);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    import_ = new QPushButton(QStringLiteral("Import"), this);
    import_->setFixedWidth(110);
    import_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setFixedWidth(110);
    // In a QDialog a focused auto-default button takes over the Enter key; with this off, Enter
    // stays with Import.
    cancel_->setAutoDefault(false);
    buttons->addWidget(import_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);

    connect(width_, &DialogNumberField::valueEdited, this, [this](double value) {
        // The number goes to state_ first, which may change the other side too, so both fields are
        // then read back from it.
        state_.setWidth(value);
        showState();
    });
    connect(height_, &DialogNumberField::valueEdited, this, [this](double value) {
        state_.setHeight(value);
        showState();
    });
    connect(import_, &QPushButton::clicked, this, &SVGSizeDialogView::importSize);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelCallback_)
            cancelCallback_();
    });
    // Comes last because it writes to the label and both fields, which must exist by then.
    showState();
}

void SVGSizeDialogView::showState()
{
    original_->setText(state_.originalSizeText());
    width_->setValue(state_.width);
    height_->setValue(state_.height);
}

void SVGSizeDialogView::importSize()
{
    // A value still being typed counts, as if its field had been left first.
    width_->commitPendingEdit();
    height_->commitPendingEdit();
    // Read only after both commits, so the result includes what they changed in state_.
    if (accept_)
        accept_(state_.importResult());
}

std::optional<SVGImportSizeResult> SVGSizeDialogView::request(const SVGSizeDialogState& initial)
{
    return ModalDialogRunner::request<SVGImportSizeResult>(
        QStringLiteral("Import SVG"), QSize(420, 250),
        [&initial](std::function<void(SVGImportSizeResult)> finish, std::function<void()> cancel) -> QWidget* {
            // The builder holds the caller's state by reference, which is enough because the
            // dialog copies it into state_ when it is made.
            return new SVGSizeDialogView(initial, std::move(finish), std::move(cancel));
        });
}
