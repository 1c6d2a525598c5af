#pragma once

#include "views/settings/SettingsPane.h"

class ProjectStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

// The Canvas pane: pixel grid, default tool and brush size, bound to the store, which saves
// its tool settings on every change; and the flatten question of image saves.
class CanvasSettingsPane : public SettingsPane {
    Q_OBJECT

public:
    static inline const QString confirmBeforeFlatteningKey = QStringLiteral("Sablecrest.confirmBeforeFlattening");

    explicit CanvasSettingsPane(ProjectStore& store, QWidget* parent = nullptr);

    QCheckBox* pixelGridToggle() const { return pixelGrid_; }
    QComboBox* toolPicker() const { return toolPicker_; }
    QSlider* brushSizeSlider() const { return brushSlider_; }
    QLabel* brushSizeLabel() const { return brushLabel_; }
    QCheckBox* confirmBeforeFlatteningToggle() const { return confirmFlatten_; }

    // "12 px": the whole-number part of the size.
    static QString brushSizeText(double size);

private:
    void showStoreValues();

    ProjectStore& store_;
    QCheckBox* pixelGrid_ = nullptr;
    QComboBox* toolPicker_ = nullptr;
    QSlider* brushSlider_ = nullptr;
    QLabel* brushLabel_ = nullptr;
    QCheckBox* confirmFlatten_ = nullptr;
};
