#pragma once

#include "models/DialogValues.h"
#include "models/PaintProject.h"
#include "views/dialogs/ResizeDialogModel.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class DialogNumberField;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class SymbolTileButton;

// The one dialog of the Resize and Canvas Size commands: old and new size with their memory,
// a size by percentage or in pixels, resolution and print size in either unit, and for a
// canvas change the anchor that places the existing pixels. It only answers; the store acts.
class ResizeDialogView : public QWidget {
    Q_OBJECT

public:
    ResizeDialogView(const PaintProject& project, ResizeDialogMode mode, CanvasAnchor proposedAnchor,
                     std::function<void(ResizeDialogResponse)> apply, std::function<void()> cancel,
                     QWidget* parent = nullptr);

    // Runs the dialog in a window titled "Canvas Size" for the canvas mode, else "Resize"
    // (the title stays when the mode is switched inside).
    static std::optional<ResizeDialogResponse> request(ResizeDialogMode mode, const PaintProject& project,
                                                       CanvasAnchor defaultCanvasAnchor);

    static QString title(ResizeDialogMode mode);
    static QString symbolName(ResizeDialogMode mode);
    static QString title(CanvasAnchor anchor);
    static QString gridSymbolName(CanvasAnchor anchor);

    const ResizeDialogModel& model() const { return model_; }

    QLabel* headerTitle() const { return headerTitle_; }
    QLabel* oldSizeLabel() const { return oldSize_; }
    QLabel* newSizeLabel() const { return newSize_; }
    QPushButton* modeButton(ResizeDialogMode mode) const;
    QRadioButton* percentageRadio() const { return byPercentage_; }
    QRadioButton* absoluteRadio() const { return byAbsolute_; }
    QCheckBox* aspectRatioToggle() const { return aspectRatio_; }
    DialogNumberField* percentageField() const { return percentage_; }
    DialogNumberField* widthField() const { return width_; }
    DialogNumberField* heightField() const { return height_; }
    DialogNumberField* resolutionField() const { return resolution_; }
    QComboBox* resolutionUnitPicker() const { return resolutionUnit_; }
    DialogNumberField* printWidthField() const { return printWidth_; }
    DialogNumberField* printHeightField() const { return printHeight_; }
    QComboBox* printUnitPicker(int row) const { return printUnits_[size_t(row)]; }
    QGroupBox* anchorGroup() const { return anchorGroup_; }
    QComboBox* anchorPicker() const { return anchorPicker_; }
    SymbolTileButton* anchorButton(CanvasAnchor anchor) const { return anchorButtons_[size_t(anchor)]; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QWidget* buildHeader();
    QWidget* buildModePicker();
    QWidget* buildBasis();
    QGroupBox* buildPixelSize();
    QGroupBox* buildPrintSize();
    QGroupBox* buildAnchor();
    void refresh();
    void confirm();

    ResizeDialogModel model_;
    std::function<void(ResizeDialogResponse)> apply_;
    std::function<void()> cancelCallback_;

    QLabel* headerSymbol_ = nullptr;
    QLabel* headerTitle_ = nullptr;
    QLabel* oldSize_ = nullptr;
    QLabel* newSize_ = nullptr;
    std::array<QPushButton*, 2> modeButtons_{};
    QRadioButton* byPercentage_ = nullptr;
    QRadioButton* byAbsolute_ = nullptr;
    QCheckBox* aspectRatio_ = nullptr;
    DialogNumberField* percentage_ = nullptr;
    DialogNumberField* width_ = nullptr;
    DialogNumberField* height_ = nullptr;
    DialogNumberField* resolution_ = nullptr;
    QComboBox* resolutionUnit_ = nullptr;
    DialogNumberField* printWidth_ = nullptr;
    DialogNumberField* printHeight_ = nullptr;
    std::array<QComboBox*, 2> printUnits_{};
    QGroupBox* anchorGroup_ = nullptr;
    QComboBox* anchorPicker_ = nullptr;
    std::array<SymbolTileButton*, 9> anchorButtons_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
