/*
 * Lays out a row of command buttons followed by the selected tool's options, and scrolls that row
 * when it is wider than the bar. A click runs a member function that calls either the store or a
 * callback in commands_. Changes to the projects, the histories, the pixel grid or the commands go
 * to refresh, which decides again which buttons are enabled. The positions of the row and of the
 * scroll arrows are set in layOutContent alone, so resizing, scrolling and layout requests all
 * lead there.
 */
#include "views/editor/QuickToolbarView.h"

#include "stores/ProjectStore.h"
#include "views/editor/QuickToolbarToolOptions.h"
#include "views/editor/ScrollArrows.h"
#include "views/editor/ToolbarDivider.h"
#include "views/editor/ToolbarIconButton.h"
#include "views/widgets/FocusedEditCommand.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

#include <utility>

// Creation order is display order, since addButton appends to the row. The final refresh must come
// after the last button, because it looks up each one by title and uses the result unchecked.
QuickToolbarView::QuickToolbarView(ProjectStore& store, QuickToolbarCommands commands, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , commands_(std::move(commands))
{
    setFixedHeight(barHeight);
    // The row keeps its natural width and scrolls within the bar, so a long group of tool
    // options never stops the window from being made narrower.
    content_ = new QWidget(this);
    auto* row = new QHBoxLayout(content_);
    // Leaves the size of content_ to layOutContent, which sets its geometry by hand.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    row->setSpacing(spacing);

    const auto divider = [this, row] { row->addWidget(new ToolbarDivider(content_), 0, Qt::AlignVCenter); };
    addButton("New Project", "doc.badge.plus", "Creates a blank project in the current window.",
              &QuickToolbarView::createNewProject);
    addButton("Open Project", "folder.badge.plus", "Opens a saved .sablecrest project file.",
              &QuickToolbarView::openProjectFromPanel);
    addButton("Save", "square.and.arrow.down", "Saves to the current file, or asks for a location the first time.",
              &QuickToolbarView::save);
    addButton("Settings", "gearshape", "Opens Sablecrest settings.", &QuickToolbarView::openSettings);
    divider();
    addButton("Cut", "scissors", "Cuts selected canvas pixels, or cuts text when editing a field.",
              &QuickToolbarView::cut);
    addButton("Copy", "doc.on.doc", "Copies selected canvas pixels, or copies text when editing a field.",
              &QuickToolbarView::copy);
    addButton("Paste", "clipboard", "Pastes an image from the clipboard as pixels.", &QuickToolbarView::paste);
    divider();
    addButton("Resize", "arrow.up.left.and.arrow.down.right", "Stretches the active image to a new pixel size.",
              &QuickToolbarView::resizeImage);
    addButton("Align Object", "square.grid.3x3", "Aligns non-transparent pixels within the selection or full canvas.",
              &QuickToolbarView::alignObject);
    addButton("Color Removal", "eraser.line.dashed",
              "Smoothly removes a chosen color from the active layer and previews the result.",
              &QuickToolbarView::colorRemoval);
    addButton("Generative Fill", "sparkles", "Uses your OpenAI API key to replace the selected pixels from a prompt.",
              &QuickToolbarView::generativeFill);
    addButton("Trim Whitespace", "crop",
              "Removes transparent whitespace around the image and shrinks the canvas to fit.",
              &QuickToolbarView::trimWhitespace);
    divider();
    addButton("Undo", "arrow.uturn.backward", "Steps back to the previous history item.", &QuickToolbarView::undo);
    addButton("Redo", "arrow.uturn.forward", "Restores the next history item.", &QuickToolbarView::redo);
    divider();
    addButton("Toggle Pixel Grid", "grid", "Shows pixel boundaries when zoomed in close enough.",
              &QuickToolbarView::togglePixelGrid);

    toolOptions_ = new QuickToolbarToolOptions(store_, content_);
    row->addWidget(toolOptions_, 0, Qt::AlignVCenter);
    // Takes up the spare width when the bar is wider than the row, so the buttons stay packed at
    // the left.
    row->addStretch(1);

    // The arrows sit on the bar's own background at its end, over the row's cut-off part.
    scroller_ = new ScrollArrows(ToolbarIconButton::buttonHeight, this);
    scroller_->setAutoFillBackground(true);
    scroller_->layout()->setContentsMargins(spacing, 0, horizontalPadding, 0);
    // A positive direction moves the view towards the end of the row, a negative one back to its
    // start.
    connect(scroller_, &ScrollArrows::scrollRequested, this, [this](int direction) { scrollBy(direction * scrollStep()); });
    scroller_->hide();

    for (auto signal : {&ProjectStore::openProjectsChanged, &ProjectStore::activeProjectIDChanged,
                        &ProjectStore::historiesChanged, &ProjectStore::showsPixelGridChanged})
        connect(&store_, signal, this, &QuickToolbarView::refresh);
    refresh();
}

// Creates the button and records it in buttons_, where button() finds it by title. The title is
// therefore also the key that refresh uses and must be unique.
ToolbarIconButton* QuickToolbarView::addButton(const char* title, const char* systemImage,
                                               const char* helpDescription, void (QuickToolbarView::*action)())
{
    auto* button = new ToolbarIconButton(QString::fromUtf8(title), QString::fromUtf8(systemImage),
                                         QString::fromUtf8(helpDescription), content_);
    connect(button, &QAbstractButton::clicked, this, action);
    static_cast<QHBoxLayout*>(content_->layout())->addWidget(button, 0, Qt::AlignVCenter);
    buttons_.push_back(button);
    return button;
}

// The first exact match wins, and an unknown title gives null.
ToolbarIconButton* QuickToolbarView::button(const QString& title) const
{
    for (ToolbarIconButton* button : buttons_)
        if (button->title() == title)
            return button;
    return nullptr;
}

// Whether a callback is present decides if its button is enabled, so the buttons have to be
// brought up to date here.
void QuickToolbarView::setCommands(QuickToolbarCommands commands)
{
    commands_ = std::move(commands);
    refresh();
}

bool QuickToolbarView::canUndo() const
{
    const std::optional<QUuid>& active = store_.activeProjectID();
    if (!active)
        return false;
    const auto found = store_.histories().find(*active);
    // Entry 0 has nothing before it, so undo needs an index of at least 1. A project without a
    // history cannot undo.
    return found != store_.histories().end() && found->second.selectedIndex > 0;
}

bool QuickToolbarView::canRedo() const
{
    const std::optional<QUuid>& active = store_.activeProjectID();
    if (!active)
        return false;
    const auto found = store_.histories().find(*active);
    if (found == store_.histories().end())
        return false;
    const PaintHistoryState& history = found->second;
    // With three entries, index 1 can redo and index 2 cannot. The size is cast to int before the
    // subtraction, because an unsigned 0 - 1 would wrap to a huge number for an empty history.
    return history.selectedIndex >= 0 && history.selectedIndex < int(history.entries.size()) - 1;
}

void QuickToolbarView::refresh()
{
    const bool hasProject = store_.hasActiveProject();
    // Uses the found button without a null test, so each title below must match one given to
    // addButton letter for letter.
    const auto enable = [this](const char* title, bool enabled) { button(QString::fromUtf8(title))->setEnabled(enabled); };
    enable("New Project", bool(commands_.createNewProject));
    enable("Open Project", bool(commands_.openProjectFromPanel));
    enable("Save", hasProject);
    enable("Settings", bool(commands_.openSettings));
    // Cut and Copy stay enabled without a project, because they can still act on a text field that
    // has the focus.
    enable("Cut", true);
    enable("Copy", true);
    enable("Paste", bool(commands_.pasteImageFromClipboard));
    enable("Resize", hasProject && commands_.showResizeDialog);
    enable("Align Object", hasProject && commands_.showAlignObjectDialog);
    enable("Color Removal", hasProject && commands_.showColorRemovalDialog);
    enable("Generative Fill", store_.canGenerativeFill() && commands_.showGenerativeFillDialog);
    enable("Trim Whitespace", hasProject);
    enable("Undo", canUndo());
    enable("Redo", canRedo());
    enable("Toggle Pixel Grid", hasProject);

    ToolbarIconButton* grid = button(QStringLiteral("Toggle Pixel Grid"));
    grid->setSystemImage(store_.showsPixelGrid() ? QStringLiteral("grid.circle.fill") : QStringLiteral("grid"));
    grid->setActive(store_.showsPixelGrid());
}

// A disabled button does not click, but a direct call can still arrive with no command installed,
// and calling an empty std::function throws std::bad_function_call. The other functions that run a
// command make the same test.
void QuickToolbarView::createNewProject()
{
    if (commands_.createNewProject)
        commands_.createNewProject();
}

void QuickToolbarView::openProjectFromPanel()
{
    if (commands_.openProjectFromPanel)
        commands_.openProjectFromPanel();
}

void QuickToolbarView::save() { store_.saveActiveProject(); }

void QuickToolbarView::openSettings()
{
    if (commands_.openSettings)
        commands_.openSettings();
}

// The canvas comes first. Only when the store reports that it cut nothing is the command passed on
// to the focused widget, so one click does not cut in both places.
void QuickToolbarView::cut()
{
    if (!store_.cutSelectedCanvasPixels())
        FocusedEditCommand::forward("cut");
}

void QuickToolbarView::copy()
{
    if (!store_.copySelectedCanvasPixels())
        FocusedEditCommand::forward("copy");
}

void QuickToolbarView::paste()
{
    if (commands_.pasteImageFromClipboard)
        commands_.pasteImageFromClipboard();
}

void QuickToolbarView::resizeImage()
{
    if (commands_.showResizeDialog)
        commands_.showResizeDialog(ResizeDialogMode::image);
}

void QuickToolbarView::alignObject()
{
    if (commands_.showAlignObjectDialog)
        commands_.showAlignObjectDialog();
}

void QuickToolbarView::colorRemoval()
{
    if (commands_.showColorRemovalDialog)
        commands_.showColorRemovalDialog();
}

void QuickToolbarView::generativeFill()
{
    if (commands_.showGenerativeFillDialog)
        commands_.showGenerativeFillDialog();
}

void QuickToolbarView::trimWhitespace() { store_.trimTransparentWhitespace(); }

void QuickToolbarView::undo()
{
    // Takes a copy of the ID, unlike canUndo, so the value passed on stays the same even if the
    // store changes its active project meanwhile.
    if (const std::optional<QUuid> active = store_.activeProjectID())
        store_.undo(*active);
}

void QuickToolbarView::redo()
{
    if (const std::optional<QUuid> active = store_.activeProjectID())
        store_.redo(*active);
}

void QuickToolbarView::togglePixelGrid() { store_.togglePixelGrid(); }

// The row's full width, so the bar asks for enough room to need no arrows.
QSize QuickToolbarView::sizeHint() const
{
    return {content_->sizeHint().width(), barHeight};
}

// Zero width lets a layout shrink the bar below its row; layOutContent then brings in the arrows.
QSize QuickToolbarView::minimumSizeHint() const
{
    return {0, barHeight};
}

QToolButton* QuickToolbarView::scrollBackButton() const { return scroller_->backButton(); }

QToolButton* QuickToolbarView::scrollForwardButton() const { return scroller_->forwardButton(); }

// The part of the bar that the arrows leave free. isHidden reflects the explicit hide or show of
// the arrows, so the answer also holds before the window itself is on screen.
QRect QuickToolbarView::rowArea() const
{
    return scroller_->isHidden() ? rect() : QRect(0, 0, scroller_->x(), height());
}

// Half the visible part, so some buttons stay in view as a landmark after each step. The minimum
// of 1 keeps scrolling possible in a very narrow bar.
int QuickToolbarView::scrollStep() const { return std::max(rowArea().width() / 2, 1); }

// For a natural width of 1200, a bar of 800 and arrows of 60, the row shows 740 pixels and the
// offset can reach 460. There the forward arrow is switched off, as the end of the row is in view.
void QuickToolbarView::layOutContent()
{
    const int natural = content_->sizeHint().width();
    const bool overflows = natural > width();
    scroller_->setVisible(overflows);
    int shown = width();
    if (overflows) {
        const QSize arrows = scroller_->sizeHint();
        shown = std::max(width() - arrows.width(), 0);
        scroller_->setGeometry(shown, 0, arrows.width(), height());
        scroller_->raise();
    }
    // Corrects the offset after any change. If that bar grows to 1000, 940 pixels show and an
    // offset of 460 drops to 260, leaving no gap at the end. When everything fits, the offset
    // returns to 0.
    scrollOffset_ = std::clamp(scrollOffset_, 0, std::max(natural - shown, 0));
    // The negative left edge slides the row under the bar. The row is never narrower than the
    // visible part, so its stretch fills the rest.
    content_->setGeometry(-scrollOffset_, 0, std::max(shown, natural), height());
    scroller_->setMovable(scrollOffset_ > 0, scrollOffset_ < natural - shown);
}

// The sum may go out of range in either direction, because layOutContent clamps it before it is
// used.
void QuickToolbarView::scrollBy(int distance)
{
    scrollOffset_ += distance;
    layOutContent();
}

void QuickToolbarView::wheelEvent(QWheelEvent* event)
{
    // Over the bar's buttons and gaps; sliders and menus keep the wheel for their values.
    const QPoint delta = event->angleDelta();
    // A sideways movement takes precedence; a plain vertical wheel scrolls the row too.
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    if (scroller_->isHidden() || steps == 0) {
        // With nothing to scroll, the base class ignores the event, so a parent widget can use it.
        QWidget::wheelEvent(event);
        return;
    }
    // A common wheel notch is 120, so it moves half a step, a quarter of the visible width: with
    // 740 visible the step is 370 and a notch of +120 gives -185, towards the start. Multiplying
    // before dividing keeps the small deltas of a touchpad from being lost.
    scrollBy(-steps * scrollStep() / 240);
    event->accept();
}

void QuickToolbarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutContent();
}

// A change in the row's natural width does not resize the bar, so resizeEvent would not notice it.
// The event still goes on to the base class.
bool QuickToolbarView::event(QEvent* event)
{
    // The row asks for a new layout when the tool options change their group.
    if (event->type() == QEvent::LayoutRequest)
        layOutContent();
    return QWidget::event(event);
}

void QuickToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}
