#pragma once

#include "models/DialogValues.h"
#include "services/platform/SVGSizeDialogState.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class DialogNumberField;

// The "Import SVG" size question: the natural size and two linked fields for the raster
// size, ending with Import or Cancel.
class SVGSizeDialogView : public QWidget {
    Q_OBJECT

public:
    SVGSizeDialogView(const SVGSizeDialogState& initial, std::function<void(SVGImportSizeResult)> accept,
                      std::function<void()> cancel, QWidget* parent = nullptr);

    const SVGSizeDialogState& state() const { return state_; }

    DialogNumberField* widthField() const { return width_; }
    DialogNumberField* heightField() const { return height_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* originalSizeLabel() const { return original_; }

    // Runs the dialog through the modal dialog runner in a window titled "Import SVG".
    static std::optional<SVGImportSizeResult> request(const SVGSizeDialogState& initial);

private:
    void showState();
    void importSize();

    SVGSizeDialogState state_;
    std::function<void(SVGImportSizeResult)> accept_;
    std::function<void()> cancelCallback_;
    QLabel* original_ = nullptr;
    DialogNumberField* width_ = nullptr;
    DialogNumberField* height_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
