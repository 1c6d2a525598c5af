/*
 * Builds the settings window and swaps its right-hand pane. Both the sidebar and outside callers
 * go through setSelection, which records the section, moves the sidebar's row to match, drops the
 * old pane and puts a new one from makePane in the detail column. The row change and setSelection
 * call each other, so selection_ and pane_ together decide when the loop stops. The store and the
 * URL opener are kept for as long as the window lives, since panes are built from them again and
 * again.
 */
#include "views/settings/PaintSettingsView.h"

#include "stores/ProjectStore.h"

#include "views/settings/CanvasSettingsPane.h"
#include "views/settings/HistoryAndRestoreSettingsPane.h"
#include "views/settings/PrivacySettingsPane.h"
#include "views/widgets/SymbolIcons.h"
#include "views/settings/ViewSettingsPane.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

PaintSettingsView::PaintSettingsView(ProjectStore& store, IntelligenceSettingsPane::URLOpener openURL, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , openURL_(std::move(openURL))
{
    setObjectName(QStringLiteral("Sablecrest.Settings"));
    setMinimumSize(760, 480);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    sidebar_ = new QListWidget(this);
    sidebar_->setFixedWidth(220);
    sidebar_->setIconSize(QSize(18, 18));
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (PaintSettingsSection section : PaintSettingsSections::allCases()) {
        auto* item = new QListWidgetItem(SymbolIcons::icon(PaintSettingsSections::symbolName(section)),
                                         PaintSettingsSections::title(section), sidebar_);
        // The enum value travels with the row, so a click is turned back into a section without
        // looking at its title.
        item->setData(Qt::UserRole, int(section));
        item->setSizeHint(QSize(0, 30));
    }
    layout->addWidget(sidebar_);

    auto* detail = new QWidget(this);
    detail_ = new QVBoxLayout(detail);
    detail_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail, 1);

    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item, and then item(row) would be null.
        if (row >= 0)
            setSelection(PaintSettingsSection(sidebar_->item(row)->data(Qt::UserRole).toInt()));
    });
    sidebar_->setCurrentRow(0);
    // Selecting row 0 normally builds the first pane through the connection above; this covers a
    // list that reported no row change, so pane_ is set once the constructor ends.
    if (!pane_)
        setSelection(PaintSettingsSection::canvas);
}

void PaintSettingsView::setSelection(PaintSettingsSection section)
{
    // This also ends the recursion from the sidebar. The check needs pane_ because selection_
    // starts as canvas before any pane exists.
    if (pane_ && section == selection_)
        return;
    // This must be set before the row moves: setCurrentRow calls back into this method, and the
    // nested call returns early only if selection_ already holds the new section.
    selection_ = section;
    // Enum values serve as row numbers here, so the sidebar's order and the enum's order have to
    // stay the same; view, for example, is 2 and the third row.
    if (sidebar_->currentRow() != int(section))
        sidebar_->setCurrentRow(int(section));
    if (pane_) {
        detail_->removeWidget(pane_);
        pane_->hide();
        // Deletion waits for the event loop, so a call still running inside the old pane can
        // finish first.
        pane_->deleteLater();
    }
    // A fresh pane each time: the Intelligence pane's typed text and status line go with it.
    pane_ = makePane(section);
    // The pane has no parent until the layout adopts it, so showing it comes last; shown earlier
    // it would be a window of its own.
    pane_->hide();
    detail_->addWidget(pane_);
    pane_->show();
    setWindowTitle(PaintSettingsSections::title(section));
}

SettingsPane* PaintSettingsView::makePane(PaintSettingsSection section)
{
    switch (section) {
    case PaintSettingsSection::canvas: return new CanvasSettingsPane(store_);
    case PaintSettingsSection::historyAndRestore: return new HistoryAndRestoreSettingsPane(store_);
    case PaintSettingsSection::view: return new ViewSettingsPane(store_);
    case PaintSettingsSection::privacy: return new PrivacySettingsPane;
    case PaintSettingsSection::intelligence: return new IntelligenceSettingsPane(store_.apiKeyStore(), openURL_);
    }
    // Reached only by a value outside the enum, so the caller gets a pane rather than null.
    return new PrivacySettingsPane;
}

void PaintSettingsView::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window, as it closes a dialog; a control that has a use for the key (an
    // open list of choices) takes it first, and the key only gets here when none did.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
