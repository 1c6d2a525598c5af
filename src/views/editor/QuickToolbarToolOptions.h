#pragma once

#include "models/ToolVocabulary.h"

#include <QString>
#include <QWidget>

#include <map>

class ProjectStore;
class QComboBox;
class QLabel;
class QSlider;
class RefreshingFontFamilyPicker;
class TextAlignmentToolbarButton;
class TextStyleToolbarButton;

// The command bar's options of the selected tool: shape, style and outline width for the shape
// tool; size (and hardness) for the painting tools; the colour match of the magic wand and of
// the paint bucket; font, size, style and alignment for the text tool. At most one group shows.
// Every control writes its store setting at once and shows the store's value whenever it changes.
class QuickToolbarToolOptions : public QWidget {
    Q_OBJECT

public:
    enum class Group { none, shapeOptions, brushSize, magicWandMatch, paintBucketMatch, textFormatting };

    explicit QuickToolbarToolOptions(ProjectStore& store, QWidget* parent = nullptr);

    // The group the tool shows, tested in this order: shapes; a stroke or endpoint tool;
    // the magic wand; the paint bucket; text.
    static Group groupFor(PaintTool tool);
    static QString groupTitle(Group group);
    static QString groupHelpDescription(Group group);

    // A value as the options show it: truncated toward zero to a whole number.
    static QString wholeNumberText(double value);

    Group shownGroup() const { return shown_; }
    // The group's controls after its divider; this is what its hover tooltip covers.
    QWidget* groupStack(Group group) const;

    QComboBox* shapePicker() const { return shapePicker_; }
    QComboBox* stylePicker() const { return stylePicker_; }
    QComboBox* outlineWidthPicker() const { return outlineWidthPicker_; }
    QSlider* sizeSlider() const { return sizeSlider_; }
    QLabel* sizeValueLabel() const { return sizeValue_; }
    QWidget* hardnessControls() const { return hardnessControls_; }
    QSlider* hardnessSlider() const { return hardnessSlider_; }
    QLabel* hardnessValueLabel() const { return hardnessValue_; }
    QSlider* magicWandSlider() const { return magicWandSlider_; }
    QLabel* magicWandValueLabel() const { return magicWandValue_; }
    QSlider* paintBucketSlider() const { return paintBucketSlider_; }
    QLabel* paintBucketValueLabel() const { return paintBucketValue_; }
    RefreshingFontFamilyPicker* fontPicker() const { return fontPicker_; }
    QComboBox* fontSizePicker() const { return fontSizePicker_; }
    TextStyleToolbarButton* styleButton(const QString& label) const;
    TextAlignmentToolbarButton* alignmentButton(CanvasTextAlignment alignment) const;

    static const std::vector<double>& fontSizes();

    static constexpr int captionPixelSize = 10;

private:
    QWidget* addGroup(Group group);
    void buildShapeOptions();
    void buildBrushSize();
    void buildMatch(Group group);
    void buildTextFormatting();
    QComboBox* addMenu(QWidget* stack, const QString& label, int width, const QString& helpTag);
    void fitMenuToItems(QComboBox* menu, int width);
    QSlider* addSlider(QWidget* stack, const char* symbolName, const QString& caption, int minimum, int maximum,
                       int width, QLabel** valueLabel, int valueWidth);

    void showGroup();
    void showShapeOptions();
    void showSliders();
    void showTextFormatting();

    ProjectStore& store_;
    Group shown_ = Group::none;
    std::map<Group, QWidget*> groups_;
    std::map<Group, QWidget*> stacks_;
    QComboBox* shapePicker_ = nullptr;
    QComboBox* stylePicker_ = nullptr;
    QComboBox* outlineWidthPicker_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QLabel* sizeValue_ = nullptr;
    QWidget* hardnessControls_ = nullptr;
    QSlider* hardnessSlider_ = nullptr;
    QLabel* hardnessValue_ = nullptr;
    QSlider* magicWandSlider_ = nullptr;
    QLabel* magicWandValue_ = nullptr;
    QSlider* paintBucketSlider_ = nullptr;
    QLabel* paintBucketValue_ = nullptr;
    RefreshingFontFamilyPicker* fontPicker_ = nullptr;
    QComboBox* fontSizePicker_ = nullptr;
    std::map<QString, TextStyleToolbarButton*> styleButtons_;
    std::map<CanvasTextAlignment, TextAlignmentToolbarButton*> alignmentButtons_;
};
