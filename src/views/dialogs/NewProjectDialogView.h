#pragma once

#include "models/DialogValues.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class DialogNumberField;

// The "New Project" question: width, height and resolution of a blank project, ending with
// Create or Cancel.
class NewProjectDialogView : public QWidget {
    Q_OBJECT

public:
    NewProjectDialogView(double defaultWidth, double defaultHeight, double defaultResolutionDPI,
                         std::function<void(NewProjectDialogResult)> create, std::function<void()> cancel,
                         QWidget* parent = nullptr);

    DialogNumberField* widthField() const { return width_; }
    DialogNumberField* heightField() const { return height_; }
    DialogNumberField* resolutionField() const { return resolution_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Each value rounded to the nearest whole number (halves away from zero), at least 1;
    // a value that is not a number becomes 1. No upper limit: the store judges the size.
    static NewProjectDialogResult result(double width, double height, double resolutionDPI);

    // Runs the dialog through the modal dialog runner in a window titled "New Project".
    static std::optional<NewProjectDialogResult> request(double defaultWidth, double defaultHeight,
                                                         double defaultResolutionDPI);

private:
    void createProject();

    std::function<void(NewProjectDialogResult)> createCallback_;
    std::function<void()> cancelCallback_;
    DialogNumberField* width_ = nullptr;
    DialogNumberField* height_ = nullptr;
    DialogNumberField* resolution_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
