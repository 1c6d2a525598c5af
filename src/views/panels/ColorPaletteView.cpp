/*
 * Lays out the colour controls and routes their edits through the store. A control writes to the
 * store, and the store's colour signals lead back to showStoreColors, which updates the colour
 * stack, the wheel and the numeric rows together. The numeric rows reach the store through
 * bindings that convert between its 0...1 components and the units on display. Expanding is
 * separate from colour: setExpanded picks a target size and either jumps to it or animates the
 * panel size and the column's opacity towards it, with resizeTo as the one place that applies a
 * size.
 */
#include "views/panels/ColorPaletteView.h"

#include "stores/ProjectStore.h"
#include "support/ColorHSB.h"
#include "views/panels/ColorStackView.h"
#include "views/panels/ColorSwatchButton.h"
#include "views/panels/HueWheelView.h"
#include "views/panels/PanelChrome.h"
#include "views/widgets/ViewText.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int panelPadding = 10;
constexpr int panelSpacing = 8;
constexpr int columnSpacing = 9;
constexpr int swatchSpacing = 3;
constexpr int swatchesPerRow = 9;

// The values index the array in writeHSB, so their order must match the order in which that array
// is filled.
enum HSBPart { hue, saturation, brightness };

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

QLabel* captionTitle(const QString& text, QWidget* parent)
{
    return ViewText::plainLabel(text, parent, 11, QFont::DemiBold);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

}

const std::vector<ColorValue>& ColorPaletteView::commonColors()
{
    static const std::vector<ColorValue> colors = {
        {0, 0, 0, 1},          {1, 1, 1, 1},          {0.55, 0.55, 0.55, 1}, {0.9, 0.05, 0.12, 1},
        {1, 0.55, 0.05, 1},    {1, 0.9, 0.08, 1},     {0.16, 0.68, 0.22, 1}, {0.02, 0.78, 0.72, 1},
        {0.04, 0.36, 0.86, 1}, {0.45, 0.16, 0.88, 1}, {0.96, 0.18, 0.62, 1}, {0.45, 0.28, 0.12, 1},
        {1, 0.72, 0.72, 1},    {1, 0.84, 0.55, 1},    {0.74, 0.96, 0.52, 1}, {0.6, 0.92, 1, 1},
        {0.72, 0.7, 1, 1},     {1, 0.68, 0.92, 1},
    };
    return colors;
}

ColorPaletteView::ColorPaletteView(ProjectStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    // The content keeps its natural size; the panel shows as much of it as its animated size allows.
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    column->setSpacing(panelSpacing);
    // Ties content_ to its layout's size hint, so showing or hiding the numeric column resizes the
    // content while the panel around it clips it to the current size.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(captionTitle(QStringLiteral("Colors"), content_));
    header->addStretch(1);
    column->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    body->addWidget(buildMainPanel(), 0, Qt::AlignTop);
    advanced_ = buildAdvancedPanel();
    body->addWidget(advanced_, 0, Qt::AlignTop);
    body->addStretch(1);
    column->addLayout(body);

    // The effect is enabled only for the length of a fade; at rest the column is drawn without it.
    advancedOpacity_ = new QGraphicsOpacityEffect(advanced_);
    advancedOpacity_->setOpacity(0);
    advancedOpacity_->setEnabled(false);
    advanced_->setGraphicsEffect(advancedOpacity_);
    advanced_->hide();

    PanelChrome::addShadow(*this);

    sizeAnimation_ = new QVariantAnimation(this);
    sizeAnimation_->setDuration(animationMilliseconds);
    sizeAnimation_->setEasingCurve(QEasingCurve::OutCubic);

    connect(&store_, &ProjectStore::primaryColorChanged, this, &ColorPaletteView::showStoreColors);
    connect(&store_, &ProjectStore::secondaryColorChanged, this, &ColorPaletteView::showStoreColors);
    // Needs the stack, the wheel and the rows to exist, so it comes after both panels are built.
    showStoreColors();
    resizeTo(targetSize(false));
}

QWidget* ColorPaletteView::buildMainPanel()
{
    auto* panel = new QWidget(content_);
    panel->setFixedWidth(mainPanelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(columnSpacing);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    stack_ = new ColorStackView(panel);
    connect(stack_, &ColorStackView::swapRequested, this, &ColorPaletteView::swapColors);
    top->addWidget(stack_, 0, Qt::AlignTop);
    top->addStretch(1);
    more_ = new QPushButton(QStringLiteral("More >>"), panel);
    more_->setFont(ViewText::font(more_->font(), 11));
    more_->setFixedWidth(78);
    connect(more_, &QPushButton::clicked, this, [this] { setExpanded(!isExpanded_); });
    top->addWidget(more_, 0, Qt::AlignTop);
    column->addLayout(top);

    wheel_ = new HueWheelView(panel);
    wheel_->setFixedSize(wheelSide, wheelSide);
    // The wheel's edit goes to the store first; the store's signal then brings the colour back to
    // the wheel and to the rows.
    connect(wheel_, &HueWheelView::colorEdited, this, [this](const ColorValue& color) { store_.setPrimaryColor(color); });
    column->addWidget(wheel_, 0, Qt::AlignHCenter);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(swatchSpacing);
    grid->setVerticalSpacing(swatchSpacing);
    const std::vector<ColorValue>& colors = commonColors();
    for (size_t index = 0; index < colors.size(); ++index) {
        auto* swatch = new ColorSwatchButton(colors[index], panel);
        connect(swatch, &QAbstractButton::clicked, this, [this, color = colors[index]] { store_.setPrimaryColor(color); });
        // Fills row by row: index 8 ends row 0, and index 9 starts row 1 at column 0.
        grid->addWidget(swatch, static_cast<int>(index) / swatchesPerRow, static_cast<int>(index) % swatchesPerRow);
        swatches_.push_back(swatch);
    }
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addLayout(grid);
    centred->addStretch(1);
    column->addLayout(centred);
    return panel;
}

QWidget* ColorPaletteView::buildAdvancedPanel()
{
    auto* panel = new QWidget(content_);
    panel->setFixedWidth(advancedPanelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(columnSpacing);

    const QColor secondaryText = palette().color(QPalette::PlaceholderText);
    // The upper bound given here must equal the scale its binding divides by, so that the slider's
    // far end stands for 1.0: 255 for components, 360 for hue, 100 for percentages.
    const auto addRow = [&](const QString& label, ColorSliderRow::Binding binding, double upperBound, QColor tint) {
        auto* row = new ColorSliderRow(label, std::move(binding), 0, upperBound, tint, panel);
        column->addWidget(row);
        rows_.push_back(row);
    };
    column->addWidget(captionTitle(QStringLiteral("RGB"), panel));
    addRow(QStringLiteral("R:"), componentBinding(&ColorValue::red, 255), 255, QColor(255, 59, 48));
    addRow(QStringLiteral("G:"), componentBinding(&ColorValue::green, 255), 255, QColor(52, 199, 89));
    addRow(QStringLiteral("B:"), componentBinding(&ColorValue::blue, 255), 255, QColor(0, 122, 255));
    column->addWidget(divider(panel));
    column->addWidget(captionTitle(QStringLiteral("HSV"), panel));
    addRow(QStringLiteral("H:"), hueBinding(), 360, QColor(255, 45, 85));
    addRow(QStringLiteral("S:"), saturationBinding(), 100, QColor(50, 173, 230));
    addRow(QStringLiteral("V:"), brightnessBinding(), 100, QColor(0, 122, 255));
    column->addWidget(divider(panel));
    column->addWidget(captionTitle(QStringLiteral("Alpha"), panel));
    addRow(QStringLiteral("A:"), componentBinding(&ColorValue::alpha, 255), 255, secondaryText);
    return panel;
}

// Finds a row by its exact label text, colon included, such as "H:"; returns null when none
// matches.
ColorSliderRow* ColorPaletteView::row(const QString& label) const
{
    for (ColorSliderRow* candidate : rows_)
        if (candidate->label()->text() == label)
            return candidate;
    return nullptr;
}

void ColorPaletteView::swapColors()
{
    // Both colours are read before either is written. Reading the primary after the first write
    // would return the old secondary, and both would end up the same.
    const ColorValue primary = store_.primaryColor();
    const ColorValue secondary = store_.secondaryColor();
    store_.setPrimaryColor(secondary);
    store_.setSecondaryColor(primary);
}

ColorSliderRow::Binding ColorPaletteView::componentBinding(double ColorValue::* component, double scale)
{
    // The getter rounds for display only: a stored 0.55 shows as 140, from 140.25, and the store
    // keeps 0.55 until an edit writes 140 / 255. Both functions capture this panel, so a binding
    // must not outlive it.
    return {
        [this, component, scale] { return std::round(store_.primaryColor().*component * scale); },
        [this, component, scale](double value) {
            double fraction = value / scale;
            // NaN fails both comparisons below and would otherwise reach the store.
            if (std::isnan(fraction))
                return;
            // Testing with <= also turns a negative zero into plain 0.
            if (fraction <= 0)
                fraction = 0;
            if (fraction > 1)
                fraction = 1;
            ColorValue color = store_.primaryColor();
            color.*component = fraction;
            store_.setPrimaryColor(color);
        },
    };
}

ColorSliderRow::Binding ColorPaletteView::hueBinding()
{
    // Degrees are divided by 360 before the write, so 90 is passed on as 0.25.
    return {[this] { return std::round(ColorHSB::orZero(store_.primaryColor()).hue * 360); },
            [this](double degrees) { writeHSB(HSBPart::hue, degrees / 360); }};
}

ColorSliderRow::Binding ColorPaletteView::saturationBinding()
{
    return {[this] { return std::round(ColorHSB::orZero(store_.primaryColor()).saturation * 100); },
            [this](double percent) { writeHSB(HSBPart::saturation, percent / 100); }};
}

ColorSliderRow::Binding ColorPaletteView::brightnessBinding()
{
    return {[this] { return std::round(ColorHSB::orZero(store_.primaryColor()).brightness * 100); },
            [this](double percent) { writeHSB(HSBPart::brightness, percent / 100); }};
}

// Replaces one of the three parts, named by an HSBPart value, and rebuilds the whole colour from
// it. `which` indexes an array of three without a check, so it must be 0, 1 or 2.
void ColorPaletteView::writeHSB(int which, double fraction)
{
    if (std::isnan(fraction))
        return;
    // The other two are read afresh from the stored colour: nothing is remembered between writes.
    const ColorValue current = store_.primaryColor();
    const ColorHSB stored = ColorHSB::orZero(current);
    double values[3] = {clamp01(stored.hue), clamp01(stored.saturation), clamp01(stored.brightness)};
    // Typing 40 in the "S:" row arrives as 0.4 and replaces values[1], leaving the other two as
    // read.
    values[which] = clamp01(fraction);
    store_.setPrimaryColor(ColorHSB::color(values[0], values[1], values[2], clamp01(current.alpha)));
}

void ColorPaletteView::showStoreColors()
{
    stack_->setColors(store_.primaryColor(), store_.secondaryColor());
    wheel_->setColor(store_.primaryColor());
    // refresh sets a flag while it moves its slider, so updating a row from the store does not
    // write back to the store.
    for (ColorSliderRow* numeric : rows_)
        numeric->refresh();
}

// Works from size hints rather than current sizes, so it can tell the expanded size while the
// numeric column is still hidden.
QSize ColorPaletteView::targetSize(bool expanded) const
{
    // Header and body under the padding; the body is as tall as its taller column.
    const QLayout* column = content_->layout();
    // The stack is created as a child of the main panel, so its parent is that panel; moving it
    // into another widget would break this measurement.
    const QWidget* mainPanel = stack_->parentWidget();
    const int header = column->itemAt(0)->sizeHint().height();
    int body = mainPanel->sizeHint().height();
    if (expanded)
        body = std::max(body, advanced_->sizeHint().height());
    // With a header of 14 and a body of 300, the height is 2 * 10 + 14 + 8 + 300 = 342.
    return {expanded ? expandedWidth : collapsedWidth, 2 * panelPadding + header + panelSpacing + body};
}

void ColorPaletteView::setExpanded(bool expanded)
{
    if (expanded == isExpanded_)
        return;
    // Set at once, before any animation, so isExpanded tells where the panel is heading and not
    // what it shows at the moment.
    isExpanded_ = expanded;
    more_->setText(expanded ? QStringLiteral("<< Less") : QStringLiteral("More >>"));
    sizeAnimation_->stop();
    // Drops the handlers of the previous run. Without this each toggle would add another pair, and
    // the old ones would keep steering towards their own captured target.
    sizeAnimation_->disconnect(this);
    const QSize target = targetSize(expanded);
    // Off screen there is nothing to animate, so the end state is applied directly. This also
    // covers a panel whose parent is hidden.
    if (!isVisible()) {
        advanced_->setVisible(expanded);
        advancedOpacity_->setEnabled(false);
        advancedOpacity_->setOpacity(expanded ? 1 : 0);
        resizeTo(target);
        return;
    }

    // The column fades in while the panel widens over it, and fades out while it narrows.
    advanced_->show();
    advancedOpacity_->setEnabled(true);
    // Starting from the size and opacity now shown lets a toggle in the middle of a run turn round
    // without a jump.
    const QSize from = shownSize_;
    const double fromOpacity = advancedOpacity_->opacity();
    const double toOpacity = expanded ? 1 : 0;
    sizeAnimation_->setStartValue(0.0);
    sizeAnimation_->setEndValue(1.0);
    // The locals are captured by value because they are gone when the animation ticks. Halfway in
    // value, a width going from 218 to 476 is 218 + 258 * 0.5 = 347.
    connect(sizeAnimation_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double progress = value.toDouble();
        const auto between = [progress](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * progress)); };
        advancedOpacity_->setOpacity(fromOpacity + (toOpacity - fromOpacity) * progress);
        resizeTo(QSize(between(from.width(), target.width()), between(from.height(), target.height())));
    });
    // The column is hidden only here, after it has faded out. Disabling the effect keeps its
    // opacity value, which the next run takes as its start.
    connect(sizeAnimation_, &QVariantAnimation::finished, this, [this, target] {
        advanced_->setVisible(isExpanded_);
        advancedOpacity_->setEnabled(false);
        resizeTo(target);
    });
    sizeAnimation_->start();
}

bool ColorPaletteView::isAnimating() const { return sizeAnimation_->state() != QAbstractAnimation::Stopped; }

void ColorPaletteView::resizeTo(QSize size)
{
    // Stored before the resize because sizeHint and minimumSizeHint return it.
    shownSize_ = size;
    setFixedSize(size);
    // The content takes its own size and stays at the top left, so a smaller panel cuts it off at
    // the right and bottom instead of squeezing it.
    content_->adjustSize();
    content_->move(0, 0);
}

void ColorPaletteView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The rounded shape is filled at 94 percent opacity, so what lies behind the panel shows
    // through slightly.
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94f);
    painter.fillPath(shape, fill);
}
