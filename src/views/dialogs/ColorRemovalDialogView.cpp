/*
 * Lets the user pick a tolerance, an alpha threshold and a preset colour, and reports the outcome
 * through three callbacks. The `settings_` member is the one source of truth: a control's edit
 * becomes a modified copy passed to `change`, which stores it, rewrites the controls and previews
 * it. Slider drags hold the preview back until `editingChanged` reports the end. The dialog
 * finishes once, through either `confirm` or `finishCancelling`, with `didFinish_` shutting out a
 * second answer.
 */
#include "views/dialogs/ColorRemovalDialogView.h"

#include "views/dialogs/DialogChrome.h"
#include "views/widgets/DialogNumberField.h"
#include "views/dialogs/ModalDialogRunner.h"
#include "views/widgets/ModalTrackingSlider.h"
#include "views/widgets/ViewText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

QIcon swatchIcon(const ColorValue& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A faint ring keeps a white or pale swatch visible on a white menu.
    painter.setPen(QPen(QColor(0, 0, 0, 80), 1));
    painter.setBrush(colour.toQColor());
    // The 1-pixel pen straddles the outline, so a circle 11 wide starting at 0.5 paints from 0 to
    // 12 and fills the pixmap without being clipped.
    painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    return QIcon(pixmap);
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    QLabel* label = ViewText::plainLabel(text, parent, 13);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}

// Builds the controls first, then connects them, then fills them from `settings_`. No preview runs
// here; the first one comes from `showEvent`.
ColorRemovalDialogView::ColorRemovalDialogView(ColorValue primaryColor, ColorValue secondaryColor,
                                               std::function<void(ColorRemovalSettings)> preview,
                                               std::function<void(ColorRemovalSettings)> apply,
                                               std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , primaryColor_(primaryColor)
    , secondaryColor_(secondaryColor)
    , previewCallback_(std::move(preview))
    , applyCallback_(std::move(apply))
    , cancelCallback_(std::move(cancel))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    column->addLayout(
        DialogChrome::headerRow(this, QStringLiteral("eraser.line.dashed"), QStringLiteral("Color Removal")));
    column->addWidget(sliderRow(QStringLiteral("Color tolerance"), 20, 0.25, toleranceSlider_, toleranceField_));
    // The slider's value is stored unscaled, so `transparentAlphaThresholdPercentage` holds an
    // alpha level between 0 and 255 here, despite its name.
    column->addWidget(sliderRow(QStringLiteral("Consider transparent any alpha smaller than"), 255, 1,
                                thresholdSlider_, thresholdField_));

    auto* presetColumn = new QVBoxLayout;
    presetColumn->setSpacing(7);
    presetColumn->addWidget(secondaryText(QStringLiteral("What color?"), this));
    presetPicker_ = new QComboBox(this);
    // Items go in with the order of `enumAllCases`. The `activated` handler turns an index back
    // into a preset through that same list, and `showSettings` uses the enum's number as the
    // index, so the enum has to count up from 0 in this order.
    for (ColorRemovalPreset preset : enumAllCases<ColorRemovalPreset>())
        presetPicker_->addItem(swatchIcon(presetColor(preset, primaryColor_, secondaryColor_)), title(preset));
    presetPicker_->setIconSize(QSize(12, 12));
    presetPicker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    presetColumn->addWidget(presetPicker_);
    column->addLayout(presetColumn);
    column->addStretch(1);

    const DialogChrome::ButtonRow buttons = DialogChrome::buttonRow(this, QStringLiteral("OK"), 104);
    ok_ = buttons.confirm;
    cancel_ = buttons.cancel;
    column->addLayout(buttons.layout);

    // Each handler copies the current settings and alters one member, because `change` needs the
    // old value still in `settings_` to tell whether anything differs.
    connect(toleranceSlider_, &ModalTrackingSlider::valueEdited, this, [this](double value) {
        ColorRemovalSettings next = settings_;
        next.tolerancePercentage = value;
        change(next);
    });
    connect(toleranceField_, &DialogNumberField::valueEdited, this, [this](double value) {
        ColorRemovalSettings next = settings_;
        next.tolerancePercentage = value;
        change(next);
    });
    connect(thresholdSlider_, &ModalTrackingSlider::valueEdited, this, [this](double value) {
        ColorRemovalSettings next = settings_;
        next.transparentAlphaThresholdPercentage = value;
        change(next);
    });
    connect(thresholdField_, &DialogNumberField::valueEdited, this, [this](double value) {
        ColorRemovalSettings next = settings_;
        next.transparentAlphaThresholdPercentage = value;
        change(next);
    });
    // Qt emits `activated` only for a choice made by the user, so the `setCurrentIndex` call in
    // `showSettings` does not come back through here.
    connect(presetPicker_, &QComboBox::activated, this, [this](int index) {
        ColorRemovalSettings next = settings_;
        next.preset = enumAllCases<ColorRemovalPreset>()[size_t(index)];
        change(next);
    });
    connect(ok_, &QPushButton::clicked, this, &ColorRemovalDialogView::confirm);
    connect(cancel_, &QPushButton::clicked, this, &ColorRemovalDialogView::finishCancelling);
    showSettings();
}

// Creates a caption above a slider and a number field, and hands both controls back through the
// reference parameters. The constructor must call this before connecting them or calling
// `showSettings`, as the members are null until then.
QWidget* ColorRemovalDialogView::sliderRow(const QString& title, double maximum, double step,
                                           ModalTrackingSlider*& slider, DialogNumberField*& field)
{
    auto* rowWidget = new QWidget(this);
    auto* column = new QVBoxLayout(rowWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(secondaryText(title, rowWidget));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    slider = new ModalTrackingSlider(0, maximum, step, rowWidget);
    slider->setFixedHeight(20);
    slider->setOnEditingChanged([this](bool editing) { editingChanged(editing); });
    DialogNumberField::Style style;
    style.minimumFractionDigits = 2;
    style.maximumFractionDigits = 2;
    style.fieldWidth = 72;
    style.suffixWidth = 18;
    field = new DialogNumberField(style, rowWidget);
    row->addWidget(slider, 1);
    row->addWidget(field);
    column->addLayout(row);
    return rowWidget;
}

// Settings equal to the current ones stop here and cause no second preview. The new value is
// stored before `showSettings` runs, since that reads `settings_` to bring the slider and its
// field into step.
void ColorRemovalDialogView::change(ColorRemovalSettings settings)
{
    if (settings == settings_)
        return;
    settings_ = settings;
    showSettings();
    // While a slider is dragged only its field follows; the preview waits for the release.
    if (!isEditingSlider_ && previewCallback_)
        previewCallback_(settings_);
}

// Both sliders share this flag. Dragging the tolerance from 1 to 5 passes its intermediate values
// through `change` without a preview; the release then previews the settings as they stand, even
// if the slider ended where it began.
void ColorRemovalDialogView::editingChanged(bool editing)
{
    isEditingSlider_ = editing;
    if (!editing && previewCallback_)
        previewCallback_(settings_);
}

void ColorRemovalDialogView::showSettings()
{
    toleranceSlider_->setBoundValue(settings_.tolerancePercentage);
    toleranceField_->setValue(settings_.tolerancePercentage);
    thresholdSlider_->setBoundValue(settings_.transparentAlphaThresholdPercentage);
    thresholdField_->setValue(settings_.transparentAlphaThresholdPercentage);
    presetPicker_->setCurrentIndex(int(settings_.preset));
}

// Ends the dialog with the current settings, unless it has already been answered.
void ColorRemovalDialogView::confirm()
{
    if (didFinish_)
        return;
    // A value still being typed counts (and is previewed) before the settings go back.
    toleranceField_->commitPendingEdit();
    thresholdField_->commitPendingEdit();
    // Set after the pending edits are in but before the callback. If applying hides the dialog,
    // `hideEvent` calls `finishCancelling`, which must find the flag set or an OK would be
    // reported as a cancel as well.
    didFinish_ = true;
    if (applyCallback_)
        applyCallback_(settings_);
}

// The Cancel button, Escape and a closed window all end here. The first to arrive calls the
// callback; the rest return early.
void ColorRemovalDialogView::finishCancelling()
{
    if (didFinish_)
        return;
    didFinish_ = true;
    if (cancelCallback_)
        cancelCallback_();
}

void ColorRemovalDialogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (wasShown_)
        return;
    // A widget can be shown again later, so this flag limits the opening preview to the first
    // time.
    wasShown_ = true;
    // Once the dialog's window is up, not while it is being shown: a large layer's preview takes
    // a while, and until the window is up nothing shows that a dialog is open, the editor takes
    // drops and the window system's requests as if none were.
    QTimer::singleShot(0, this, [this] {
        // The dialog may have been answered before the timer fires, and a preview must not follow
        // the answer. Passing `this` as the timer's context also drops the call if the view is
        // destroyed first.
        if (!didFinish_ && previewCallback_)
            previewCallback_(settings_);
    });
}

void ColorRemovalDialogView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The window went away by its close button: that counts as Cancel, once. A hide the
    // window system reports on its own (the desktop switched away) is no answer.
    if (!event->spontaneous())
        finishCancelling();
}

void ColorRemovalDialogView::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape cancels. Accepting the event keeps it from travelling on to the parent,
    // while other keys take Qt's normal route.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        finishCancelling();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Passes the runner a factory that builds the view, with `finish` as its apply callback and
// `cancel` as its cancel callback. The factory captures this function's parameters by reference,
// so it may only be called before `request` returns.
std::optional<ColorRemovalSettings> ColorRemovalDialogView::request(ColorValue primaryColor, ColorValue secondaryColor,
                                                                    std::function<void(ColorRemovalSettings)> preview)
{
    return ModalDialogRunner::request<ColorRemovalSettings>(
        QStringLiteral("Color Removal"), QSize(520, 310),
        [&](std::function<void(ColorRemovalSettings)> finish, std::function<void()> cancel) -> QWidget* {
            // Created without a parent, so whoever receives the pointer has to take ownership.
            // `preview` is copied because it is captured by reference from the enclosing call.
            return new ColorRemovalDialogView(primaryColor, secondaryColor, preview, std::move(finish),
                                              std::move(cancel));
        });
}
