/*
 * Runs the plugin library window: a sidebar of filters, a search field and a scrolling page of
 * cards. Typing, choosing a row or a change of the installed plugins leads to rebuild, which
 * throws the page away and makes a new one from the service, selection_ and the search text. Cards
 * and the featured panel call back into install, uninstall or the run callback, and a finished
 * install reaches the page through the service's signal. Resizing only moves the existing cards to
 * another number of columns, through eventFilter and layOutCards. The service is held by reference
 * and must outlive the view.
 */
#include "views/plugins/PluginLibraryView.h"

#include "services/plugins/PluginLibraryService.h"
#include "views/plugins/FeaturedPluginView.h"
#include "views/plugins/PluginCardView.h"
#include "views/plugins/PluginLibraryStyle.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// layOutCards counts columns from the minimum width, the spacing and the margin, and rebuild
// applies the same values to the cards and layouts. Both have to keep using these constants, or
// the count no longer matches what fits.
constexpr int minimumColumnWidth = 250;
constexpr int maximumColumnWidth = 360;
constexpr int gridSpacing = 16;
constexpr int contentMargin = 28;

}

PluginLibraryView::PluginLibraryView(PluginLibraryService& plugins, std::function<bool()> canRun,
                                     std::function<void(const QString&)> runPlugin, QWidget* parent)
    : QWidget(parent)
    , plugins_(plugins)
    , canRun_(std::move(canRun))
    , runPlugin_(std::move(runPlugin))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The sidebar comes first, and selects its first row while nothing is connected to it yet.
    // That keeps setSelection and rebuild from running before search_ and scroll_ exist.
    layout->addWidget(buildSidebar());

    auto* detail = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->addStretch(1);
    search_ = new QLineEdit(detail);
    search_->setPlaceholderText(QStringLiteral("Search plugins"));
    search_->setClearButtonEnabled(true);
    search_->addAction(SymbolIcons::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search_->setFixedWidth(240);
    bar->addWidget(search_);
    detailLayout->addLayout(bar);

    scroll_ = new QScrollArea(detail);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter watches the viewport and not this widget, because the viewport's width also
    // changes when the vertical scroll bar appears or goes.
    scroll_->viewport()->installEventFilter(this);
    detailLayout->addWidget(scroll_, 1);
    layout->addWidget(detail, 1);

    connect(search_, &QLineEdit::textChanged, this, &PluginLibraryView::rebuild);
    connect(&plugins_, &PluginLibraryService::installedPluginIDsChanged, this, [this] {
        updateBadge();
        rebuild();
    });
    // The row can be -1 when nothing is current, and the "Categories" heading has no filter; both
    // are ignored and leave the selection as it is.
    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && size_t(row) < rowFilters_.size() && rowFilters_[size_t(row)])
            setSelection(*rowFilters_[size_t(row)]);
    });
    // The connections above report only later changes, so the first badge and page are made by
    // hand.
    updateBadge();
    rebuild();
}

QWidget* PluginLibraryView::buildSidebar()
{
    sidebar_ = new QListWidget(this);
    sidebar_->setMinimumWidth(180);
    sidebar_->setMaximumWidth(240);
    sidebar_->setFixedWidth(205);
    sidebar_->setIconSize(QSize(18, 18));
    // Each row adds one entry to rowFilters_, which keeps index and row number equal. A row added
    // to the list any other way would shift the filters of those after it.
    const auto addRow = [this](const QString& text, const QString& symbol, std::optional<PluginLibraryFilter> filter) {
        auto* item = new QListWidgetItem(SymbolIcons::icon(symbol), text, sidebar_);
        item->setSizeHint(QSize(0, 30));
        rowFilters_.push_back(filter);
        return item;
    };
    addRow(QStringLiteral("Discover"), QStringLiteral("square.grid.2x2"), PluginLibraryFilter::discover());
    QListWidgetItem* installed =
        addRow(QStringLiteral("Installed"), QStringLiteral("checkmark.circle"), PluginLibraryFilter::installed());
    // The badge sits at the row's trailing edge, over the item.
    auto* badgeRow = new QWidget;
    auto* badgeLayout = new QHBoxLayout(badgeRow);
    badgeLayout->setContentsMargins(0, 0, 10, 0);
    badgeLayout->addStretch(1);
    badge_ = ViewText::plainLabel(QString(), badgeRow, 11, QFont::DemiBold);
    PluginLibraryStyle::fade(badge_, 0.6);
    badgeLayout->addWidget(badge_);
    // The badge's widget covers the whole row, so it has to let mouse events through or clicks
    // would not select "Installed".
    badgeRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    sidebar_->setItemWidget(installed, badgeRow);

    QListWidgetItem* header = addRow(QStringLiteral("Categories"), QString(), std::nullopt);
    // Without item flags the heading can be neither selected nor clicked, so it acts as plain text
    // between the rows.
    header->setFlags(Qt::NoItemFlags);
    QFont headerFont = header->font();
    headerFont.setBold(true);
    headerFont.setPixelSize(11);
    header->setFont(headerFont);
    for (SablecrestPluginCategory category : enumAllCases<SablecrestPluginCategory>())
        addRow(title(category), PluginLibraryContent::categorySymbolName(category), PluginLibraryFilter::of(category));
    sidebar_->setCurrentRow(0);
    return sidebar_;
}

void PluginLibraryView::updateBadge() { badge_->setText(QString::number(plugins_.installedPlugins().size())); }

// Serves both clicks on a row and calls from code, and brings the sidebar into line with the
// filter.
void PluginLibraryView::setSelection(const PluginLibraryFilter& filter)
{
    if (filter == selection_)
        return;
    // Has to be stored before the row is moved. setCurrentRow emits currentRowChanged, which calls
    // this method again with the same filter; that inner call then finds it equal and returns, so
    // the page is rebuilt once and not twice.
    selection_ = filter;
    for (size_t row = 0; row < rowFilters_.size(); ++row)
        if (rowFilters_[row] && *rowFilters_[row] == filter && sidebar_->currentRow() != int(row))
            sidebar_->setCurrentRow(int(row));
    rebuild();
}

QString PluginLibraryView::searchText() const { return search_->text(); }
void PluginLibraryView::setSearchText(const QString& text) { search_->setText(text); }

// Only a failure is handled here. The page and the badge are refreshed by the
// installedPluginIDsChanged connection, not by this method.
void PluginLibraryView::install(const SablecrestPlugin& plugin)
{
    if (const auto failure = plugins_.install(plugin))
        showError(failure->description());
}

void PluginLibraryView::uninstall(const SablecrestPlugin& plugin)
{
    if (const auto failure = plugins_.uninstall(plugin))
        showError(failure->description());
}

void PluginLibraryView::showError(const QString& message)
{
    errorMessage_ = message;
    if (alert_)
        alert_->close();
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Plugin Library"),
                                  errorMessage_.value_or(QStringLiteral("Something went wrong.")), QMessageBox::NoButton,
                                  this);
    // Plain text format keeps markup characters in a failure's description from being rendered as
    // rich text.
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    // open() returns at once, so the alert has to live on the heap; with this attribute it deletes
    // itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // Dismissing the alert clears the message; a newer alert keeps its own.
        if (alert_ == alert)
            errorMessage_.reset();
    });
    alert_ = alert;
    alert->open();
}

// Replaces the whole page instead of patching it, so cards never have to follow a change. Pointers
// to widgets of the page, such as those in cards_, are good only until the next call.
void PluginLibraryView::rebuild()
{
    const QString typed = search_->text();
    const std::vector<SablecrestPlugin> plugins =
        PluginLibraryContent::filteredPlugins(plugins_.catalog(), plugins_.installedPluginIDs(), selection_, typed);
    // Without a canRun callback, plugins count as not runnable. It is asked once per rebuild, so
    // all cards of a page agree.
    const bool canRun = canRun_ && canRun_();

    // Installing from a card far down keeps the card in view: the new content scrolls to where
    // the old one was.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // The old content may hold the button whose click led here: let it finish before it goes.
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    // These pointed into the old page, which is about to be deleted. Setting gridColumns_ to 0
    // also matters: layOutCards skips its work when the count is unchanged, and would leave the
    // new cards out of the grid.
    featured_ = nullptr;
    empty_ = nullptr;
    emptyTitle_ = nullptr;
    grid_ = nullptr;
    gridColumns_ = 0;
    cards_.clear();

    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    content->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
    column->setSpacing(24);

    // Both helpers return closures that hold copies, the whole plugin or just its id. The local
    // list of plugins is gone by the time a button is clicked, so a reference to an entry would
    // dangle.
    const auto installAction = [this](const SablecrestPlugin& p) { return [this, p] { install(p); }; };
    const auto runAction = [this](const SablecrestPlugin& p) {
        return [this, id = p.id] {
            if (runPlugin_)
                runPlugin_(id);
        };
    };
    if (PluginLibraryContent::showsFeaturedPanel(plugins_.catalog(), selection_, typed)) {
        // Dereferencing is allowed because showsFeaturedPanel has just confirmed that a featured
        // plugin exists. The pick is not taken out of the list, so it also appears as a card
        // below.
        const SablecrestPlugin pick = *PluginLibraryContent::featuredPlugin(plugins_.catalog());
        featured_ = new FeaturedPluginView(pick, plugins_.installedPluginIDs().contains(pick.id), installAction(pick),
                                           runAction(pick), content);
        column->addWidget(featured_);
    }
    column->addWidget(buildHeader(content, plugins.size()));

    if (plugins.empty()) {
        empty_ = buildEmptyState(content);
        column->addWidget(empty_);
    } else {
        auto* gridHolder = new QWidget(content);
        grid_ = new QGridLayout(gridHolder);
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setHorizontalSpacing(gridSpacing);
        grid_->setVerticalSpacing(gridSpacing);
        for (const SablecrestPlugin& plugin : plugins) {
            auto* card = new PluginCardView(
                plugin, plugins_.installedPluginIDs().contains(plugin.id), canRun, installAction(plugin),
                [this, plugin] { uninstall(plugin); }, runAction(plugin), gridHolder);
            // The minimum matches the width the column count is based on, and the maximum stops a
            // few cards from stretching across a wide window.
            card->setMinimumWidth(minimumColumnWidth);
            card->setMaximumWidth(maximumColumnWidth);
            cards_.push_back(card);
        }
        column->addWidget(gridHolder);
        // The cards are not in the grid until this call. It measures the viewport, not the new
        // page, so it can run before the page is put into the scroll area.
        layOutCards();
    }
    column->addStretch(1);
    scroll_->setWidget(content);
    if (scrolled > 0) {
        // Lay the new content out now, so the scroll range is known before the first paint.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The scroll bar limits the value to its range, so a page shorter than the old one ends up
        // at its bottom.
        scroll_->verticalScrollBar()->setValue(scrolled);
    }
}

// Makes the title, subtitle and count line anew for each page. The count is that of the filtered
// list, not of the catalogue.
QWidget* PluginLibraryView::buildHeader(QWidget* parent, size_t count)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = ViewText::plainLabel(PluginLibraryContent::sectionTitle(selection_, search_->text()), header, 24,
                                  QFont::Bold);
    subtitle_ = ViewText::plainLabel(PluginLibraryContent::subtitle(selection_), header, 12);
    PluginLibraryStyle::fade(subtitle_, 0.6);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts);
    row->addStretch(1);
    count_ = ViewText::plainLabel(PluginLibraryContent::countLine(count), header, 11, QFont::Medium);
    PluginLibraryStyle::fade(count_, 0.6);
    row->addWidget(count_, 0, Qt::AlignBottom);
    return header;
}

// Fills the place of the grid when nothing passes the filter. The stretches above and below centre
// the icon and texts within the minimum height.
QWidget* PluginLibraryView::buildEmptyState(QWidget* parent)
{
    const PluginLibraryContent::EmptyState state = PluginLibraryContent::emptyState(selection_);
    auto* view = new QWidget(parent);
    view->setMinimumHeight(280);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    auto* icon = new QLabel(view);
    QColor secondary = view->palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.5f);
    icon->setPixmap(SymbolIcons::icon(state.symbolName, secondary).pixmap(44, 44));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    emptyTitle_ = ViewText::plainLabel(state.title, view, 18, QFont::Bold);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptyTitle_);
    auto* description = ViewText::plainLabel(state.description, view, 13);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    PluginLibraryStyle::fade(description, 0.6);
    column->addWidget(description);
    column->addStretch(1);
    return view;
}

void PluginLibraryView::layOutCards()
{
    // There is no grid while the empty state is shown, yet the viewport can still be resized.
    if (!grid_)
        return;
    // As many columns of at least the minimum width as fit; each card is capped at the maximum.
    const int available = std::max(0, scroll_->viewport()->width() - 2 * contentMargin);
    // Adding one spacing to the width makes up for the last column, which has no gap after it. A
    // viewport of 900 leaves 844, and (844 + 16) / 266 gives 3 columns: three need 782, four would
    // need 1048. The lower limit of 1 keeps a narrow window from dividing by zero below.
    const int columns = std::max(1, (available + gridSpacing) / (minimumColumnWidth + gridSpacing));
    if (columns == gridColumns_)
        return;
    gridColumns_ = columns;
    for (PluginCardView* card : cards_)
        grid_->removeWidget(card);
    // QGridLayout does not drop columns once used. Going from 3 to 2, the third would keep its
    // stretch and hold a third of the width empty.
    for (int c = 0; c < grid_->columnCount(); ++c)
        grid_->setColumnStretch(c, 0);
    // Fills row by row in list order: with 3 columns, the card at index 4 goes to row 1, column 1.
    for (size_t i = 0; i < cards_.size(); ++i)
        grid_->addWidget(cards_[i], int(i) / columns, int(i) % columns);
    for (int c = 0; c < columns; ++c)
        grid_->setColumnStretch(c, 1);
}

// The viewport already has its new width when the resize event arrives, so layOutCards can measure
// it here. The event is then passed on, not swallowed, so the scroll area still handles it.
bool PluginLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        layOutCards();
    return QWidget::eventFilter(watched, event);
}
