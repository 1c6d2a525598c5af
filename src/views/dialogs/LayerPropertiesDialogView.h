#pragma once

#include "models/DialogValues.h"
#include "models/PaintProject.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The Layer Properties dialog: name, opacity, visibility and lock of one layer, returned on
// OK. The store applies them (and judges them: an empty name, an opacity out of range).
class LayerPropertiesDialogView : public QWidget {
    Q_OBJECT

public:
    LayerPropertiesDialogView(const PaintLayer& layer, std::function<void(LayerPropertiesDialogResult)> apply,
                              std::function<void()> cancel, QWidget* parent = nullptr);

    // Runs the dialog in a window titled "Layer Properties".
    static std::optional<LayerPropertiesDialogResult> request(const PaintLayer& layer);

    // The percentage label: the opacity in per cent without its fraction, then "%".
    static QString percentageText(double opacityPercent);

    double opacityPercent() const { return opacity_; }
    QLineEdit* nameField() const { return name_; }
    QSlider* opacitySlider() const { return slider_; }
    QLabel* opacityLabel() const { return percentage_; }
    QCheckBox* visibleToggle() const { return visible_; }
    QCheckBox* lockedToggle() const { return locked_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void confirm();

    std::function<void(LayerPropertiesDialogResult)> applyCallback_;
    std::function<void()> cancelCallback_;
    // In per cent. The slider shows it to the nearest step but only a move of the slider
    // changes it, so an untouched 55.5 % comes back as it was.
    double opacity_ = 100;
    QLineEdit* name_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* percentage_ = nullptr;
    QCheckBox* visible_ = nullptr;
    QCheckBox* locked_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
