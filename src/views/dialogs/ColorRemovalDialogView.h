#pragma once

#include "models/DialogValues.h"
#include "support/ColorValue.h"

#include <QWidget>

#include <functional>
#include <optional>

class DialogNumberField;
class ModalTrackingSlider;
class QComboBox;
class QPushButton;

// The Color Removal dialog: a colour tolerance, an alpha level below which pixels count as
// transparent, and the colour to remove. Every settled change is previewed through the
// caller's callback (a slider only when the mouse is released); OK returns the settings.
class ColorRemovalDialogView : public QWidget {
    Q_OBJECT

public:
    ColorRemovalDialogView(ColorValue primaryColor, ColorValue secondaryColor,
                           std::function<void(ColorRemovalSettings)> preview,
                           std::function<void(ColorRemovalSettings)> apply, std::function<void()> cancel,
                           QWidget* parent = nullptr);

    // Runs the dialog in a window titled "Color Removal"; previews run while it waits.
    static std::optional<ColorRemovalSettings> request(ColorValue primaryColor, ColorValue secondaryColor,
                                                       std::function<void(ColorRemovalSettings)> preview);

    static ColorRemovalSettings initialSettings() { return {1, 0, ColorRemovalPreset::primary}; }

    const ColorRemovalSettings& settings() const { return settings_; }
    ModalTrackingSlider* toleranceSlider() const { return toleranceSlider_; }
    DialogNumberField* toleranceField() const { return toleranceField_; }
    ModalTrackingSlider* thresholdSlider() const { return thresholdSlider_; }
    DialogNumberField* thresholdField() const { return thresholdField_; }
    QComboBox* presetPicker() const { return presetPicker_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* sliderRow(const QString& title, double maximum, double step, ModalTrackingSlider*& slider,
                       DialogNumberField*& field);
    void change(ColorRemovalSettings settings);
    void editingChanged(bool editing);
    void showSettings();
    void confirm();
    void finishCancelling();

    ColorValue primaryColor_;
    ColorValue secondaryColor_;
    std::function<void(ColorRemovalSettings)> previewCallback_;
    std::function<void(ColorRemovalSettings)> applyCallback_;
    std::function<void()> cancelCallback_;
    ColorRemovalSettings settings_ = initialSettings();
    bool isEditingSlider_ = false;
    bool didFinish_ = false;
    bool wasShown_ = false;

    ModalTrackingSlider* toleranceSlider_ = nullptr;
    DialogNumberField* toleranceField_ = nullptr;
    ModalTrackingSlider* thresholdSlider_ = nullptr;
    DialogNumberField* thresholdField_ = nullptr;
    QComboBox* presetPicker_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
