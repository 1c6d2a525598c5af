#pragma once

#include "support/ColorValue.h"
#include "views/panels/ColorSliderRow.h"

#include <QWidget>

#include <vector>

class ColorStackView;
class ColorSwatchButton;
class HueWheelView;
class ProjectStore;
class QGraphicsOpacityEffect;
class QPushButton;
class QVariantAnimation;

// The floating colour panel of the editor workspace: the primary and secondary colours with
// a swap button, a hue and saturation wheel, eighteen fixed swatches and, on request, a column
// of numeric rows (red, green, blue, hue, saturation, brightness, alpha). Every control edits
// the store's primary colour; the secondary colour changes only by swapping. Each edit is one
// write to the store, which keeps the colours; the panel keeps none of its own.
class ColorPaletteView : public QWidget {
    Q_OBJECT

public:
    explicit ColorPaletteView(ProjectStore& store, QWidget* parent = nullptr);

    // The eighteen swatches, nine to a row.
    static const std::vector<ColorValue>& commonColors();

    bool isExpanded() const { return isExpanded_; }
    // Shows or hides the numeric column; animated while the panel is on screen.
    void setExpanded(bool expanded);
    // True while the panel is growing or shrinking after a change of `isExpanded`.
    bool isAnimating() const;

    // Writes the old secondary colour to the primary colour, then the old primary colour to
    // the secondary colour.
    void swapColors();

    // A component of the primary colour times `scale`, rounded; writing divides by `scale`,
    // clamps to 0...1 and replaces that component alone.
    ColorSliderRow::Binding componentBinding(double ColorValue::* component, double scale);
    // The primary colour's hue in degrees and its saturation and brightness in percent,
    // rounded; writing one keeps the other two and the alpha.
    ColorSliderRow::Binding hueBinding();
    ColorSliderRow::Binding saturationBinding();
    ColorSliderRow::Binding brightnessBinding();

    ColorStackView* colorStack() const { return stack_; }
    HueWheelView* hueWheel() const { return wheel_; }
    QPushButton* moreButton() const { return more_; }
    const std::vector<ColorSwatchButton*>& swatches() const { return swatches_; }
    // The numeric rows, in the order "R:", "G:", "B:", "H:", "S:", "V:", "A:".
    const std::vector<ColorSliderRow*>& rows() const { return rows_; }
    ColorSliderRow* row(const QString& label) const;
    QWidget* advancedPanel() const { return advanced_; }

    // The size without the numeric column: the panel's place at rest.
    QSize collapsedSize() const { return targetSize(false); }

    QSize sizeHint() const override { return shownSize_; }
    QSize minimumSizeHint() const override { return shownSize_; }

    static constexpr int collapsedWidth = 218;
    static constexpr int expandedWidth = 476;
    static constexpr int mainPanelWidth = 198;
    static constexpr int advancedPanelWidth = 238;
    static constexpr int wheelSide = 142;
    static constexpr int animationMilliseconds = 220;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildMainPanel();
    QWidget* buildAdvancedPanel();
    void showStoreColors();
    void writeHSB(int which, double fraction);
    QSize targetSize(bool expanded) const;
    void resizeTo(QSize size);

    ProjectStore& store_;
    bool isExpanded_ = false;
    QSize shownSize_;
    QWidget* content_ = nullptr;
    QWidget* advanced_ = nullptr;
    ColorStackView* stack_ = nullptr;
    HueWheelView* wheel_ = nullptr;
    QPushButton* more_ = nullptr;
    std::vector<ColorSwatchButton*> swatches_;
    std::vector<ColorSliderRow*> rows_;
    QVariantAnimation* sizeAnimation_ = nullptr;
    QGraphicsOpacityEffect* advancedOpacity_ = nullptr;
};
