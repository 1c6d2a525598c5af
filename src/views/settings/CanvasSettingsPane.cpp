/*
 * Builds the canvas controls and keeps them in step with the project store in both directions.
 * User input goes to the store's setters, and the store's change signals lead back to
 * showStoreValues, the one place that fills the grid, tool and brush controls. The flatten switch
 * stands apart: it reads and writes the user defaults directly.
 */
#include "views/settings/CanvasSettingsPane.h"

#include "models/ToolVocabulary.h"
#include "stores/ProjectStore.h"
#include "views/settings/DefaultsToggle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

CanvasSettingsPane::CanvasSettingsPane(ProjectStore& store, QWidget* parent)
    : SettingsPane(parent)
    , store_(store)
{
    addSection(QStringLiteral("Canvas"));
    pixelGrid_ = new QCheckBox(QStringLiteral("Show pixel grid"));
    addRow(pixelGrid_);

    toolPicker_ = new QComboBox;
    toolPicker_->setFixedWidth(240);
    // Each item carries its tool's integer value, so reading and selecting a tool go by that data
    // and not by the position in the list.
    for (PaintTool tool : enumAllCases<PaintTool>())
        toolPicker_->addItem(title(tool), int(tool));
    addRow(labelledRow(QStringLiteral("Default tool"), toolPicker_));

    auto* brush = new QWidget;
    auto* brushLayout = new QHBoxLayout(brush);
    brushLayout->setContentsMargins(0, 0, 0, 0);
    brushSlider_ = new QSlider(Qt::Horizontal, brush);
    brushSlider_->setFixedWidth(220);
    brushSlider_->setRange(1, 64);
    brushSlider_->setSingleStep(1);
    brushSlider_->setPageStep(1);
    brushLabel_ = new QLabel(brush);
    brushLabel_->setTextFormat(Qt::PlainText);
    brushLabel_->setFixedWidth(48);
    brushLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    makeSecondary(brushLabel_);
    brushLayout->addWidget(brushSlider_);
    brushLayout->addWidget(brushLabel_);
    addRow(labelledRow(QStringLiteral("Brush size"), brush));

    addSection(QStringLiteral("Saving"));
    confirmFlatten_ = makeDefaultsToggle(QStringLiteral("Ask before flattening layers when saving images"),
                                         confirmBeforeFlatteningKey, true);
    addRow(confirmFlatten_);

    // Runs before the connections below, so the first fill cannot write back to the store.
    showStoreValues();
    connect(pixelGrid_, &QCheckBox::toggled, this, [this](bool on) { store_.setShowsPixelGrid(on); });
    connect(toolPicker_, &QComboBox::activated, this, [this](int index) {
        store_.setSelectedTool(PaintTool(toolPicker_->itemData(index).toInt()));
    });
    // The size label is not set here: it follows once the store emits brushSizeChanged.
    connect(brushSlider_, &QSlider::valueChanged, this, [this](int value) { store_.setBrushSize(value); });
    // The controls follow changes made anywhere else while the pane is open.
    for (auto signal : {&ProjectStore::showsPixelGridChanged, &ProjectStore::selectedToolChanged,
                        &ProjectStore::brushSizeChanged})
        connect(&store_, signal, this, &CanvasSettingsPane::showStoreValues);
}

QString CanvasSettingsPane::brushSizeText(double size)
{
    return QString::number(qint64(std::trunc(size))) + QStringLiteral(" px");
}

void CanvasSettingsPane::showStoreValues()
{
    // Without the blocker on the slider, showing a size of 12.6 would move it to 13 and write 13
    // back to the store.
    const QSignalBlocker gridBlocker(pixelGrid_);
    const QSignalBlocker toolBlocker(toolPicker_);
    const QSignalBlocker brushBlocker(brushSlider_);
    pixelGrid_->setChecked(store_.showsPixelGrid());
    toolPicker_->setCurrentIndex(toolPicker_->findData(int(store_.selectedTool())));
    const double size = store_.brushSize();
    // The slider is limited to its range while the label tells the store's size: 80 puts the
    // slider at 64 and the label at "80 px".
    brushSlider_->setValue(int(std::clamp(std::round(size), 1.0, 64.0)));
    brushLabel_->setText(brushSizeText(size));
}
