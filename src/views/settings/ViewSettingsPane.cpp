/*
 * Ties a slider and a percentage label to the store's zoom and adds the welcome-window switch.
 * Moving the slider writes to the store, and the store's zoomScaleChanged signal leads to
 * showStoreValues, which sets both slider and label. The label is therefore never set from the
 * slider directly, and zoom changes made elsewhere show up here too.
 */
#include "views/settings/ViewSettingsPane.h"

#include "stores/ProjectStore.h"
#include "views/settings/DefaultsToggle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// The zoom range of the whole program.
constexpr double minimumZoom = 0.1;
constexpr double maximumZoom = 64;

}

ViewSettingsPane::ViewSettingsPane(ProjectStore& store, QWidget* parent)
    : SettingsPane(parent)
    , store_(store)
{
    addSection(QStringLiteral("Zoom"));
    auto* zoom = new QWidget;
    auto* zoomLayout = new QHBoxLayout(zoom);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    zoomSlider_ = new QSlider(Qt::Horizontal, zoom);
    zoomSlider_->setFixedWidth(220);
    // With 1000 steps per unit the range is 100 to 64000. Rounding keeps a product just under a
    // whole number from losing a step.
    zoomSlider_->setRange(int(std::lround(minimumZoom * sliderStepsPerUnit)),
                          int(std::lround(maximumZoom * sliderStepsPerUnit)));
    // An arrow key moves 100 steps, or 10 %; a page step moves 1000, or 100 %.
    zoomSlider_->setSingleStep(sliderStepsPerUnit / 10);
    zoomSlider_->setPageStep(sliderStepsPerUnit);
    zoomLabel_ = new QLabel(zoom);
    zoomLabel_->setTextFormat(Qt::PlainText);
    zoomLabel_->setFixedWidth(54);
    zoomLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    makeSecondary(zoomLabel_);
    zoomLayout->addWidget(zoomSlider_);
    zoomLayout->addWidget(zoomLabel_);
    addRow(labelledRow(QStringLiteral("Zoom"), zoom));

    addSection(QStringLiteral("Windows"));
    showWelcome_ = makeDefaultsToggle(QStringLiteral("Show welcome window when reopening from the launcher"),
                                      showWelcomeOnReopenKey, true);
    addRow(showWelcome_);

    // The controls are filled before the slider is connected, so opening the pane writes nothing
    // to the store.
    showStoreValues();
    connect(zoomSlider_, &QSlider::valueChanged, this,
            [this](int value) { store_.setZoomScale(double(value) / sliderStepsPerUnit); });
    connect(&store_, &ProjectStore::zoomScaleChanged, this, &ViewSettingsPane::showStoreValues);
}

// Cuts off rather than rounds: 1.239 gives "123%" and 0.999 gives "99%".
QString ViewSettingsPane::zoomText(double zoomScale)
{
    return QString::number(qint64(std::trunc(zoomScale * 100))) + QStringLiteral("%");
}

void ViewSettingsPane::showStoreValues()
{
    // Without the blocker setValue would write the slider's rounded value back: a zoom of 1.23456
    // becomes step 1235, and the store would be set to 1.235.
    const QSignalBlocker blocker(zoomSlider_);
    const double zoom = store_.zoomScale();
    zoomSlider_->setValue(int(std::lround(std::clamp(zoom, minimumZoom, maximumZoom)
                                          * sliderStepsPerUnit)));
    // The label shows the store's own value, not the clamped one the slider needs.
    zoomLabel_->setText(zoomText(zoom));
}
