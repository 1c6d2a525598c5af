#pragma once

#include "models/DialogValues.h"

#include <QWidget>

#include <functional>
#include <optional>

class DialogNumberField;
class QPushButton;
class QSlider;

// The Rotate / Zoom dialog: an angle and a zoom percentage for the selected layer or area,
// returned on OK exactly as set (a typed value past a slider's end comes back as typed).
class RotateZoomDialogView : public QWidget {
    Q_OBJECT

public:
    RotateZoomDialogView(std::function<void(RotateZoomDialogResult)> apply, std::function<void()> cancel,
                         QWidget* parent = nullptr);

    // Runs the dialog in a window titled "Rotate / Zoom"; it starts at 0 degrees and 100 %.
    static std::optional<RotateZoomDialogResult> request();

    const RotateZoomDialogResult& result() const { return result_; }
    QSlider* angleSlider() const { return angleSlider_; }
    DialogNumberField* angleField() const { return angleField_; }
    QSlider* zoomSlider() const { return zoomSlider_; }
    DialogNumberField* zoomField() const { return zoomField_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QWidget* sliderRow(const QString& title, int minimum, int maximum, const QString& suffix, QSlider*& slider,
                       DialogNumberField*& field, double RotateZoomDialogResult::*value);
    void showResult();
    void confirm();

    std::function<void(RotateZoomDialogResult)> applyCallback_;
    std::function<void()> cancelCallback_;
    RotateZoomDialogResult result_{0, 100};
    bool showing_ = false;
    QSlider* angleSlider_ = nullptr;
    DialogNumberField* angleField_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    DialogNumberField* zoomField_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
