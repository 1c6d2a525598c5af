#pragma once

#include "views/settings/SettingsPane.h"

class ProjectStore;
class QCheckBox;
class QLabel;
class QSlider;

// The View pane: the canvas zoom, bound to the store, and whether reopening the program from
// the launcher shows the welcome window.
class ViewSettingsPane : public SettingsPane {
    Q_OBJECT

public:
    static inline const QString showWelcomeOnReopenKey = QStringLiteral("Sablecrest.showWelcomeOnDockReopen");
    // The slider moves continuously; it keeps this many steps per 100 %.
    static constexpr int sliderStepsPerUnit = 1000;

    explicit ViewSettingsPane(ProjectStore& store, QWidget* parent = nullptr);

    QSlider* zoomSlider() const { return zoomSlider_; }
    QLabel* zoomLabel() const { return zoomLabel_; }
    QCheckBox* showWelcomeToggle() const { return showWelcome_; }

    // "123%": the whole-number part of the zoom times 100.
    static QString zoomText(double zoomScale);

private:
    void showStoreValues();

    ProjectStore& store_;
    QSlider* zoomSlider_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QCheckBox* showWelcome_ = nullptr;
};
