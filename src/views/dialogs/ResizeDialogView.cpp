/*
 * Shows the resize and canvas size dialog on top of a ResizeDialogModel, which owns the state.
 * Control runs in a loop: a user action writes to the model through a handler, and refresh then
 * copies the whole model back into the widgets, so dependent values such as the other side or the
 * print size follow. The build methods create the widgets and connect these handlers, and they
 * must all have run before the first refresh. OK commits pending text and passes the model's
 * response to the callback; Cancel invokes its own callback.
 */
#include "views/dialogs/ResizeDialogView.h"

#include "views/dialogs/DialogChrome.h"
#include "views/widgets/DialogNumberField.h"
#include "views/dialogs/ModalDialogRunner.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/SymbolTileButton.h"
#include "views/widgets/ViewText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int fieldWidth = 116;
constexpr int pickerWidth = 150;

// Up to two decimals are shown, since converted values are rarely whole: 72 pixels per inch is
// about 28.35 per centimetre.
DialogNumberField* numberField(QWidget* parent, const QString& suffix)
{
    DialogNumberField::Style style;
    style.minimumFractionDigits = 0;
    style.maximumFractionDigits = 2;
    style.fieldWidth = fieldWidth;
    style.hasStepper = true;
    style.suffix = suffix;
    return new DialogNumberField(style, parent);
}

// The pixel and print groups have separate grids, which do not share column widths. One fixed
// caption width lines up their fields. Plain text format keeps Qt from reading a caption as
// markup.
QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(82);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Column 1 takes the spare width, so the caption column does not grow with the window.
QGridLayout* groupGrid(QGroupBox* group)
{
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(9);
    grid->setContentsMargins(10, 6, 10, 6);
    grid->setColumnStretch(1, 1);
    return grid;
}

// The returned layout has no parent yet; the caller must add it to a grid, which then owns it. The
// trailing stretch keeps field and picker together on the left.
QHBoxLayout* fieldWithPicker(DialogNumberField* field, QComboBox* picker)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(field);
    row->addWidget(picker);
    row->addStretch(1);
    return row;
}

QString unitTitle(ResolutionUnit unit)
{
    return unit == ResolutionUnit::pixelsPerCentimeter ? QStringLiteral("pixels/cm") : QStringLiteral("pixels/inch");
}

QString unitTitle(PrintUnit unit)
{
    return unit == PrintUnit::centimeters ? QStringLiteral("cm") : QStringLiteral("inches");
}

}

QString ResizeDialogView::title(ResizeDialogMode mode)
{
    return mode == ResizeDialogMode::canvas ? QStringLiteral("Canvas Size") : QStringLiteral("Resize");
}

QString ResizeDialogView::symbolName(ResizeDialogMode mode)
{
    return mode == ResizeDialogMode::canvas ? QStringLiteral("rectangle.expand.vertical")
                                            : QStringLiteral("arrow.up.left.and.arrow.down.right");
}

// The switch has no default, so compilers that check enum switches can report an anchor added
// without a title. The return after it covers values outside the named ones.
QString ResizeDialogView::title(CanvasAnchor anchor)
{
    switch (anchor) {
    case CanvasAnchor::topLeft: return QStringLiteral("Top Left");
    case CanvasAnchor::top: return QStringLiteral("Top");
    case CanvasAnchor::topRight: return QStringLiteral("Top Right");
    case CanvasAnchor::left: return QStringLiteral("Left");
    case CanvasAnchor::center: return QStringLiteral("Center");
    case CanvasAnchor::right: return QStringLiteral("Right");
    case CanvasAnchor::bottomLeft: return QStringLiteral("Bottom Left");
    case CanvasAnchor::bottom: return QStringLiteral("Bottom");
    case CanvasAnchor::bottomRight: return QStringLiteral("Bottom Right");
    }
    return {};
}

// The centre is the one anchor without an arrow. These names supply the pictures of the tiles in
// buildAnchor, while title supplies their text.
QString ResizeDialogView::gridSymbolName(CanvasAnchor anchor)
{
    switch (anchor) {
    case CanvasAnchor::topLeft: return QStringLiteral("arrow.up.left");
    case CanvasAnchor::top: return QStringLiteral("arrow.up");
    case CanvasAnchor::topRight: return QStringLiteral("arrow.up.right");
    case CanvasAnchor::left: return QStringLiteral("arrow.left");
    case CanvasAnchor::center: return QStringLiteral("photo");
    case CanvasAnchor::right: return QStringLiteral("arrow.right");
    case CanvasAnchor::bottomLeft: return QStringLiteral("arrow.down.left");
    case CanvasAnchor::bottom: return QStringLiteral("arrow.down");
    case CanvasAnchor::bottomRight: return QStringLiteral("arrow.down.right");
    }
    return {};
}

// Only numbers are copied out of the project into the model, so the view keeps no reference to it.
// The callbacks are moved into members because the button handlers use them long after
// construction.
ResizeDialogView::ResizeDialogView(const PaintProject& project, ResizeDialogMode mode, CanvasAnchor proposedAnchor,
                                   std::function<void(ResizeDialogResponse)> apply, std::function<void()> cancel,
                                   QWidget* parent)
    : QWidget(parent)
    , model_(project, mode, proposedAnchor)
    , apply_(std::move(apply))
    , cancelCallback_(std::move(cancel))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    column->addWidget(DialogChrome::divider(this));
    column->addWidget(buildModePicker());
    column->addWidget(buildBasis());
    column->addWidget(buildPixelSize());
    column->addWidget(buildPrintSize());
    column->addWidget(buildAnchor());
    column->addStretch(1);
    column->addWidget(DialogChrome::divider(this));
    const DialogChrome::ButtonRow buttons = DialogChrome::buttonRow(this, QStringLiteral("OK"), 110);
    ok_ = buttons.confirm;
    cancel_ = buttons.cancel;
    column->addLayout(buttons.layout);

    connect(ok_, &QPushButton::clicked, this, &ResizeDialogView::confirm);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelCallback_)
            cancelCallback_();
    });
    // Must stay last: refresh dereferences widgets that the build methods create, and it also
    // supplies the header texts, the checked buttons and the initial field values.
    refresh();
}

// Title and size lines start empty because they depend on the mode and the current sizes; refresh
// fills them in, together with the symbol.
QWidget* ResizeDialogView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    headerSymbol_ = new QLabel(header);
    headerTitle_ = ViewText::plainLabel(QString(), header, 17, QFont::DemiBold);
    row->addWidget(headerSymbol_);
    row->addWidget(headerTitle_);
    row->addStretch(1);
    column->addLayout(row);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    oldSize_ = ViewText::plainLabel(QString(), header, 13);
    newSize_ = ViewText::plainLabel(QString(), header, 13);
    for (QLabel* line : {oldSize_, newSize_}) {
        line->setForegroundRole(QPalette::PlaceholderText);
        lines->addWidget(line);
    }
    column->addLayout(lines);
    return header;
}

QWidget* ResizeDialogView::buildModePicker()
{
    // A segmented control: two joined buttons, exactly one of them down.
    auto* picker = new QWidget(this);
    picker->setAccessibleName(QStringLiteral("Mode"));
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A QButtonGroup is exclusive by default, so clicking the button that is already down leaves
    // it down.
    auto* group = new QButtonGroup(picker);
    for (ResizeDialogMode mode : {ResizeDialogMode::image, ResizeDialogMode::canvas}) {
        auto* button = new QPushButton(title(mode), picker);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        row->addWidget(button);
        // The enum value serves as the array index, here as well as in refresh and modeButton, so
        // both modes must have values that fit the array.
        modeButtons_[size_t(mode)] = button;
        // clicked is emitted for user presses but not for setChecked, so refresh can set the
        // buttons without running this handler again.
        connect(button, &QPushButton::clicked, this, [this, mode] {
            model_.selectedMode = mode;
            refresh();
        });
    }
    return picker;
}

QWidget* ResizeDialogView::buildBasis()
{
    auto* basis = new QWidget(this);
    auto* column = new QVBoxLayout(basis);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* percentageRow = new QHBoxLayout;
    byPercentage_ = new QRadioButton(QStringLiteral("By percentage:"), basis);
    percentage_ = numberField(basis, QStringLiteral("%"));
    percentageRow->addWidget(byPercentage_);
    percentageRow->addStretch(1);
    percentageRow->addWidget(percentage_);
    column->addLayout(percentageRow);

    byAbsolute_ = new QRadioButton(QStringLiteral("By absolute size:"), basis);
    column->addWidget(byAbsolute_);

    auto* toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(32, 0, 0, 0);
    aspectRatio_ = new QCheckBox(QStringLiteral("Maintain aspect ratio"), basis);
    toggleRow->addWidget(aspectRatio_);
    toggleRow->addStretch(1);
    column->addLayout(toggleRow);

    // The radio buttons show the basis; pressing one chooses it, pressing it again keeps it.
    for (QRadioButton* radio : {byPercentage_, byAbsolute_})
        radio->setAutoExclusive(false);
    // Without auto-exclusivity, a press on the checked radio button would uncheck it. The refresh
    // call sets both buttons from the model again, which is what keeps one of them checked.
    connect(byPercentage_, &QRadioButton::clicked, this, [this] {
        model_.basis = ResizeBasis::percentage;
        refresh();
    });
    connect(byAbsolute_, &QRadioButton::clicked, this, [this] {
        model_.basis = ResizeBasis::absolute;
        refresh();
    });
    // Unlike clicked, toggled also fires when code changes the box, which is why refresh blocks
    // its signals there. Ticking the box moves no size by itself; the rule takes effect at the
    // next width or height edit.
    connect(aspectRatio_, &QCheckBox::toggled, this, [this](bool on) {
        model_.maintainsAspectRatio = on;
        refresh();
    });
    // The model recomputes both sides from the percentage, and refresh then shows them in the
    // disabled width and height fields.
    connect(percentage_, &DialogNumberField::valueEdited, this, [this](double value) {
        model_.setPercentage(value);
        refresh();
    });
    return basis;
}

QGroupBox* ResizeDialogView::buildPixelSize()
{
    auto* group = new QGroupBox(QStringLiteral("Pixel size"), this);
    QGridLayout* grid = groupGrid(group);
    width_ = numberField(group, QStringLiteral("pixels"));
    height_ = numberField(group, QStringLiteral("pixels"));
    resolution_ = numberField(group, QString());
    resolutionUnit_ = new QComboBox(group);
    // Items are added in enumAllCases order and the handler below maps an index back through the
    // same list. refresh selects by the numeric enum value instead, so list order and enum values
    // have to agree. The print unit and anchor pickers depend on the same rule.
    for (ResolutionUnit unit : enumAllCases<ResolutionUnit>())
        resolutionUnit_->addItem(unitTitle(unit));
    resolutionUnit_->setFixedWidth(pickerWidth);
    grid->addWidget(rowLabel(QStringLiteral("Width:"), group), 0, 0);
    grid->addWidget(width_, 0, 1);
    grid->addWidget(rowLabel(QStringLiteral("Height:"), group), 1, 0);
    grid->addWidget(height_, 1, 1);
    grid->addWidget(rowLabel(QStringLiteral("Resolution:"), group), 2, 0);
    grid->addLayout(fieldWithPicker(resolution_, resolutionUnit_), 2, 1);

    // Hands the typed width to the model, which may change the height too when the aspect ratio is
    // kept. This is why the handler refreshes everything and not just its own field.
    connect(width_, &DialogNumberField::valueEdited, this, [this](double value) {
        model_.setWidth(value);
        refresh();
    });
    connect(height_, &DialogNumberField::valueEdited, this, [this](double value) {
        model_.setHeight(value);
        refresh();
    });
    // The number is read in whichever unit is selected at that moment. Pixel sizes stay as they
    // are, but the print size shown after the refresh changes with it.
    connect(resolution_, &DialogNumberField::valueEdited, this, [this](double value) {
        model_.setResolution(value);
        refresh();
    });
    // activated reports a choice made by the user, not a setCurrentIndex call, so the update in
    // refresh does not come back here. Changing the unit converts the displayed number and leaves
    // the stored resolution alone.
    connect(resolutionUnit_, &QComboBox::activated, this, [this](int index) {
        model_.resolutionUnit = enumAllCases<ResolutionUnit>()[size_t(index)];
        refresh();
    });
    return group;
}

QGroupBox* ResizeDialogView::buildPrintSize()
{
    auto* group = new QGroupBox(QStringLiteral("Print size"), this);
    QGridLayout* grid = groupGrid(group);
    printWidth_ = numberField(group, QString());
    printHeight_ = numberField(group, QString());
    // Width and height each get a picker, but both write the one printUnit in the model. A choice
    // in either therefore shows up in the other after refresh.
    for (size_t row = 0; row < printUnits_.size(); ++row) {
        auto* picker = new QComboBox(group);
        for (PrintUnit unit : enumAllCases<PrintUnit>())
            picker->addItem(unitTitle(unit));
        picker->setFixedWidth(pickerWidth);
        printUnits_[row] = picker;
        connect(picker, &QComboBox::activated, this, [this](int index) {
            model_.printUnit = enumAllCases<PrintUnit>()[size_t(index)];
            refresh();
        });
    }
    grid->addWidget(rowLabel(QStringLiteral("Width:"), group), 0, 0);
    grid->addLayout(fieldWithPicker(printWidth_, printUnits_[0]), 0, 1);
    grid->addWidget(rowLabel(QStringLiteral("Height:"), group), 1, 0);
    grid->addLayout(fieldWithPicker(printHeight_, printUnits_[1]), 1, 1);

    // The print size is turned into whole pixels and then read back, so the field may settle on a
    // slightly different number: 10.02 inches at 72 pixels per inch gives 721 pixels, which is
    // about 10.014 inches.
    connect(printWidth_, &DialogNumberField::valueEdited, this, [this](double value) {
        model_.setPrintWidth(value);
        refresh();
    });
    connect(printHeight_, &DialogNumberField::valueEdited, this, [this](double value) {
        model_.setPrintHeight(value);
        refresh();
    });
    return group;
}

// Offers the same choice twice, as a list and as a grid of tiles. Both write model_.anchor, and
// refresh brings the other one into line.
QGroupBox* ResizeDialogView::buildAnchor()
{
    anchorGroup_ = new QGroupBox(QStringLiteral("Anchor"), this);
    auto* row = new QHBoxLayout(anchorGroup_);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(18);
    anchorPicker_ = new QComboBox(anchorGroup_);
    for (CanvasAnchor anchor : enumAllCases<CanvasAnchor>())
        anchorPicker_->addItem(title(anchor));
    anchorPicker_->setFixedWidth(220);
    row->addWidget(anchorPicker_, 0, Qt::AlignTop);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(5);
    int index = 0;
    for (CanvasAnchor anchor : enumAllCases<CanvasAnchor>()) {
        auto* button = new SymbolTileButton(gridSymbolName(anchor), title(anchor), anchorGroup_);
        anchorButtons_[size_t(anchor)] = button;
        // Fills three columns row by row: index 5 lands in row 1, column 2. The tiles match their
        // positions on the canvas only if enumAllCases lists the anchors from top left to bottom
        // right in reading order.
        grid->addWidget(button, index / 3, index % 3, Qt::AlignCenter);
        ++index;
        // The anchor is captured by value because the loop variable is gone by the time a tile is
        // clicked.
        connect(button, &SymbolTileButton::clicked, this, [this, anchor] {
            model_.anchor = anchor;
            refresh();
        });
    }
    for (int columnIndex = 0; columnIndex < 3; ++columnIndex)
        grid->setColumnMinimumWidth(columnIndex, 40);
    row->addLayout(grid);
    row->addStretch(1);

    connect(anchorPicker_, &QComboBox::activated, this, [this](int pickedIndex) {
        model_.anchor = enumAllCases<CanvasAnchor>()[size_t(pickedIndex)];
        refresh();
    });
    return anchorGroup_;
}

// Copies the complete model state into the widgets and changes nothing in the model. Each handler
// calls it after its write, so a new control needs a line here as well as a handler. Signals set
// off by these updates must not lead back into a handler that refreshes, or the calls would
// recurse.
void ResizeDialogView::refresh()
{
    const ResizeDialogMode mode = model_.selectedMode;
    headerSymbol_->setPixmap(SymbolIcons::icon(symbolName(mode), DialogChrome::headerSymbolColour).pixmap(22, 22));
    headerTitle_->setText(title(mode));
    oldSize_->setText(model_.oldSizeLine());
    newSize_->setText(model_.newSizeLine());
    // In an exclusive group Qt ignores unchecking the checked button, but checking the other one
    // releases it. The loop therefore ends with the right button down, whichever mode comes first.
    for (ResizeDialogMode each : {ResizeDialogMode::image, ResizeDialogMode::canvas})
        modeButtons_[size_t(each)]->setChecked(each == mode);

    const bool byPercentage = model_.basis == ResizeBasis::percentage;
    byPercentage_->setChecked(byPercentage);
    byAbsolute_->setChecked(!byPercentage);
    {
        // setChecked emits toggled when the state changes, and that handler calls refresh. The
        // blocker stops this, and its scope ends right after the one call, so later clicks are
        // reported normally.
        const QSignalBlocker blocker(aspectRatio_);
        aspectRatio_->setChecked(model_.maintainsAspectRatio);
    }
    percentage_->setValue(model_.percentage());
    // Only the fields of the chosen basis accept input; the others stay visible and keep showing
    // the model's numbers.
    percentage_->setEnabled(byPercentage);
    width_->setValue(model_.width());
    height_->setValue(model_.height());
    width_->setEnabled(!byPercentage);
    height_->setEnabled(!byPercentage);
    resolution_->setValue(model_.resolution());
    resolutionUnit_->setCurrentIndex(int(model_.resolutionUnit));
    printWidth_->setValue(model_.printWidth());
    printHeight_->setValue(model_.printHeight());
    for (QComboBox* picker : printUnits_)
        picker->setCurrentIndex(int(model_.printUnit));

    // Hiding the group leaves the anchor in the model untouched, so a choice survives a switch to
    // image mode and back.
    anchorGroup_->setVisible(mode == ResizeDialogMode::canvas);
    anchorPicker_->setCurrentIndex(int(model_.anchor));
    for (CanvasAnchor anchor : enumAllCases<CanvasAnchor>())
        anchorButtons_[size_t(anchor)]->setCurrent(anchor == model_.anchor);
}

QPushButton* ResizeDialogView::modeButton(ResizeDialogMode mode) const
{
    return modeButtons_[size_t(mode)];
}

// The response is taken from the model, not from the fields. The commits must come first, so that
// pending text can reach the model through the valueEdited handlers before response() reads it.
void ResizeDialogView::confirm()
{
    // A value still being typed counts, as it would had the field been left first.
    for (DialogNumberField* field : {percentage_, width_, height_, resolution_, printWidth_, printHeight_})
        field->commitPendingEdit();
    // A view built without an apply callback does nothing on OK, as calling an empty std::function
    // would throw.
    if (apply_)
        apply_(model_.response());
}

// The mode sets the window title and the mode the dialog opens in. The user can still switch, so
// callers should act on the mode in the response and not on the one they passed.
std::optional<ResizeDialogResponse> ResizeDialogView::request(ResizeDialogMode mode, const PaintProject& project,
                                                              CanvasAnchor defaultCanvasAnchor)
{
    return ModalDialogRunner::request<ResizeDialogResponse>(
        title(mode), QSize(520, 710),
        [&](std::function<void(ResizeDialogResponse)> finish, std::function<void()> cancel) -> QWidget* {
            // project is captured by reference, so the view has to be built while request is still
            // running. finish and cancel are moved on into the view, which calls them from its
            // buttons.
            return new ResizeDialogView(project, mode, defaultCanvasAnchor, std::move(finish), std::move(cancel));
        });
}
