/*
 * Shows the store's recent projects as a scrolling column of rows, or a placeholder when there are
 * none. The constructor and every recentsChanged signal run rebuild, which makes the whole content
 * anew and swaps it in, so no row is ever updated in place. Rows hand their clicks to the two
 * callbacks given to the constructor; the list itself changes nothing in the store. rows and
 * showsPlaceholder keep no state but search the content now in place.
 */
#include "views/welcome/RecentProjectsList.h"

#include "stores/ProjectStore.h"
#include "views/welcome/RecentRow.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace {

QWidget* emptyRecentsView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    // showsPlaceholder finds the view by this name, so the two strings must stay the same.
    view->setObjectName(QStringLiteral("emptyRecentsView"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(10);
    column->addStretch(1);
    auto* symbol = new QLabel(view);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("clock"), view->palette().color(QPalette::PlaceholderText)).pixmap(24, 24));
    column->addWidget(symbol);
    QLabel* title = ViewText::plainLabel(QStringLiteral("No recent projects yet"), view, 14, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* detail = ViewText::plainLabel(QStringLiteral("Saved and opened projects will appear here."), view, 12);
    detail->setAlignment(Qt::AlignCenter);
    detail->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(detail);
    column->addStretch(1);
    return view;
}

// The holder exists for its left margin: the line begins 72 pixels in, while the holder itself
// spans the full column.
QWidget* insetDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(72, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    row->addWidget(line);
    return holder;
}

}

RecentProjectsList::RecentProjectsList(ProjectStore& store, std::function<void(const RecentProject&)> openRecent,
                                       std::function<void(const RecentProject&)> removeRecent, QWidget* parent)
    : QScrollArea(parent)
    , store_(store)
    , openRecent_(std::move(openRecent))
    , removeRecent_(std::move(removeRecent))
{
    // As high as the box it fills: the designed height, or less on a small screen.
    setFixedWidth(boxWidth);
    setMaximumHeight(boxHeight);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The panel's box colour shows through.
    viewport()->setAutoFillBackground(false);
    // Only later changes arrive through the signal, so the constructor calls rebuild itself for
    // the first filling.
    connect(&store_, &ProjectStore::recentsChanged, this, &RecentProjectsList::rebuild);
    rebuild();
}

void RecentProjectsList::rebuild()
{
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const std::vector<RecentProject>& recents = store_.recents();
    if (recents.empty()) {
        column->addWidget(emptyRecentsView(content), 1);
    } else {
        // Kept as a copy to tell the last row, which gets no line below it: three projects with
        // different identities give two lines.
        const QString lastIdentity = recents.back().identity();
        for (const RecentProject& recent : recents) {
            column->addWidget(new RecentRow(
                recent,
                [this, recent] {
                    if (openRecent_)
                        openRecent_(recent);
                },
                [this, recent] {
                    if (removeRecent_)
                        removeRecent_(recent);
                },
                content));
            if (recent.identity() != lastIdentity)
                column->addWidget(insetDivider(content));
        }
        // Keeps a short list at the top instead of spreading its rows over the height.
        column->addStretch(1);
    }
    // A row's own click may have led here (its entry was removed): the old rows go once the
    // click has ended.
    if (QWidget* old = takeWidget())
        old->deleteLater();
    setWidget(content);
}

QList<RecentRow*> RecentProjectsList::rows() const
{
    // The search covers the current content only, so old rows still waiting for deletion are not
    // among the results.
    return widget() ? widget()->findChildren<RecentRow*>() : QList<RecentRow*>();
}

bool RecentProjectsList::showsPlaceholder() const
{
    return widget() && widget()->findChild<QWidget*>(QStringLiteral("emptyRecentsView"));
}
