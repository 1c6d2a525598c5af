/*
 * Builds a fixed-width column of header, scrolling list and undo/redo footer, and mirrors a
 * history snapshot into it. Clicks only go out through the callbacks; rows and button states
 * change when setHistory is called with the result. setHistory stores the snapshot, then adds,
 * fills or hides rows, sets the buttons and asks for a scroll if the selected index moved.
 * Scrolling waits for the event loop because it needs finished row geometry.
 */
#include "views/panels/HistoryPanelView.h"

#include "views/canvas/CanvasScrollBarStyle.h"
#include "views/panels/HistoryRow.h"
#include "views/panels/PanelChrome.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The parent owns the button. The help text doubles as the accessible name because the button
// shows only an icon.
QToolButton* footerButton(const QString& symbolName, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbolName));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}

HistoryPanelView::HistoryPanelView(HistoryPanelActions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    // The designed height, or less where the workspace is short: the list gives up rows and
    // scrolls, down to two rows.
    setFixedWidth(panelWidth);
    setMaximumHeight(panelHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("historyHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 7, 10, 7);
    headerRow->addWidget(ViewText::plainLabel(QStringLiteral("History"), header, 11, QFont::DemiBold));
    headerRow->addStretch(1);
    column->addWidget(header);

    list_ = new QScrollArea(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->verticalScrollBar()->setStyle(new CanvasScrollBarStyle(list_, CanvasScrollBarStyle::Track::none));
    list_->setWidgetResizable(true);
    list_->viewport()->setAutoFillBackground(false);
    auto* rowsHolder = new QWidget(list_);
    rowsHolder->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(rowsHolder);
    rowsLayout_->setContentsMargins(4, 4, 4, 4);
    rowsLayout_->setSpacing(1);
    // The stretch stays the last item: setHistory inserts rows in front of it, so a short history
    // is packed at the top.
    rowsLayout_->addStretch(1);
    list_->setWidget(rowsHolder);
    // Two rows, the gap between them and the 4-pixel margins above and below: 2 * 26 + 1 + 8 = 61
    // pixels.
    list_->setMinimumHeight(2 * HistoryRow::rowHeight + rowsLayout_->spacing() + 8);
    column->addWidget(list_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 7, 10, 7);
    footer->setSpacing(8);
    undo_ = footerButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo"), this);
    redo_ = footerButton(QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo"), this);
    connect(undo_, &QToolButton::clicked, this, [this] {
        if (actions_.undo)
            actions_.undo();
    });
    connect(redo_, &QToolButton::clicked, this, [this] {
        if (actions_.redo)
            actions_.redo();
    });
    footer->addWidget(undo_);
    footer->addWidget(redo_);
    footer->addStretch(1);
    column->addLayout(footer);

    PanelChrome::addShadow(*this);
    // Comes last because setHistory uses the list, its layout and both buttons.
    setHistory(PaintHistoryState{});
}

// The bound is the entry count, not rows_.size(), so hidden spare rows cannot be reached: with
// three entries and five row widgets, index 3 gives null.
HistoryRow* HistoryPanelView::row(int index) const
{
    return index >= 0 && index < rowCount() ? rows_[size_t(index)] : nullptr;
}

void HistoryPanelView::setHistory(const PaintHistoryState& history)
{
    // Compared before history_ is overwritten, since the old index is lost afterwards.
    const bool selectionMoved = history.selectedIndex != history_.selectedIndex;
    history_ = history;
    const int count = int(history_.entries.size());
    // Rows are reused by position: the row being clicked may be the reason for this update.
    while (int(rows_.size()) < count) {
        auto* row = new HistoryRow(list_->widget());
        rowsLayout_->insertWidget(int(rows_.size()), row);
        // The entry ID is read at click time, so a reused row restores the entry it shows now, not
        // the one it was created for.
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (actions_.restore)
                actions_.restore(row->entryID());
        });
        rows_.push_back(row);
    }
    for (int i = 0; i < int(rows_.size()); ++i) {
        HistoryRow* row = rows_[size_t(i)];
        // Surplus rows are hidden and kept for later: when five entries shrink to three, rows 3
        // and 4 stay in rows_.
        if (i >= count) {
            row->hide();
            continue;
        }
        row->setEntry(history_.entries[size_t(i)], i == history_.selectedIndex, i > history_.selectedIndex);
        row->show();
    }
    const int selected = history_.selectedIndex;
    // With four entries, index 0 allows only redo, 1 and 2 allow both, and 3 allows only undo. A
    // negative index disables both.
    undo_->setEnabled(selected >= 1);
    redo_->setEnabled(selected >= 0 && selected < count - 1);
    // Only a move of the current step scrolls; new redo steps or a trimmed list do not.
    if (selectionMoved)
        scrollToSelectedLater();
}

void HistoryPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scrollToSelectedLater();
}

void HistoryPanelView::scrollToSelectedLater()
{
    // After the list has laid out its rows, so the scroll range holds them.
    if (scrollPending_)
        return;
    // Requests made before the timer fires collapse into one. The flag is cleared before the
    // scroll runs, so a request made during it is queued anew.
    scrollPending_ = true;
    // Passing this as the context object drops the callback if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] {
        scrollPending_ = false;
        scrollToSelected();
    });
}

void HistoryPanelView::scrollToSelected()
{
    // Read when the timer fires, so the newest index counts; the range check also covers an empty
    // history.
    const int selected = history_.selectedIndex;
    if (selected < 0 || selected >= rowCount())
        return;
    // The list must know the rows' places and its own scroll range before it can centre one.
    list_->widget()->layout()->activate();
    // Delivers the pending layout requests now instead of on the next pass of the event loop. The
    // null receiver means those of all objects, not just this panel's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    HistoryRow* target = rows_[size_t(selected)];
    const int centre = target->geometry().center().y();
    // A row centred at 200 in a viewport 150 high scrolls to 200 - 75 = 125. setValue clamps to
    // the range, so rows near either end stay off centre.
    list_->verticalScrollBar()->setValue(centre - list_->viewport()->height() / 2);
}

void HistoryPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Found by the object name given in the constructor; without a match the area is empty and the
    // wash is left out.
    const QWidget* header = findChild<QWidget*>(QStringLiteral("historyHeader"));
    const QRect headerArea = header ? header->geometry() : QRect();
    chrome_.draw(
        painter, *this,
        [&](QPainter& on) {
            PanelChrome::paintBackground(on, *this, false);
            // The header's accent wash, inside the rounded corners.
            if (!headerArea.isEmpty()) {
                on.save();
                on.setRenderHint(QPainter::Antialiasing);
                // The clip lasts until restore(), so the outline painted afterwards is not cut by
                // it.
                on.setClipPath(PanelChrome::shape(*this));
                on.fillRect(headerArea, PanelChrome::withOpacity(PanelChrome::accent(*this), 0.18));
                on.restore();
            }
            PanelChrome::paintOutline(on, *this);
        },
        headerArea);
}
