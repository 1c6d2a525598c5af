/*
 * Builds and paints one card of the plugin grid. The constructor fixes the card's contents from
 * the installed and runnable flags, and clicks go straight to the callbacks passed in. Two things
 * depend on later events: resizeEvent cuts the tagline again for the current width, and paintEvent
 * draws the rounded background and outline from the current palette. The card never changes its
 * own installed state, so its owner has to replace it after an install or uninstall.
 */
#include "views/plugins/PluginCardView.h"

#include "views/plugins/PluginAccentColor.h"
#include "views/plugins/PluginLibraryFilter.h"
#include "views/plugins/PluginLibraryStyle.h"
#include "views/plugins/PluginSymbolTile.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

PluginCardView::PluginCardView(SablecrestPlugin plugin, bool isInstalled, bool canRun, std::function<void()> install,
                               std::function<void()> uninstall, std::function<void()> run, QWidget* parent)
    : QWidget(parent)
    , plugin_(std::move(plugin))
    , isInstalled_(isInstalled)
{
    setMinimumHeight(minimumCardHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    auto* top = new QHBoxLayout;
    tile_ = new PluginSymbolTile(plugin_.symbolName, accentColor(plugin_.accent), 54, 14, 25, 0.13, this);
    top->addWidget(tile_, 0, Qt::AlignTop);
    top->addStretch(1);
    // Without an installed plugin, menuButton_ and installedMark_ both stay null, so code that
    // uses their getters must check first.
    if (isInstalled_) {
        menuButton_ = new QToolButton(this);
        menuButton_->setIcon(SymbolIcons::icon(QStringLiteral("ellipsis.circle")));
        menuButton_->setAutoRaise(true);
        // InstantPopup opens the menu on press, so the button needs no click handler of its own.
        // The style sheet below hides the arrow Qt would otherwise draw beside the icon.
        menuButton_->setPopupMode(QToolButton::InstantPopup);
        menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        // QToolButton::setMenu does not take ownership, so the menu gets the button as its parent
        // and is deleted with it.
        auto* menu = new QMenu(menuButton_);
        QAction* remove = menu->addAction(QStringLiteral("Uninstall"));
        connect(remove, &QAction::triggered, this, [uninstall] { uninstall(); });
        menuButton_->setMenu(menu);
        top->addWidget(menuButton_, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    title_ = ViewText::plainLabel(plugin_.title, this, 13, QFont::DemiBold);
    titleRow->addWidget(title_);
    if (isInstalled_) {
        installedMark_ = ViewText::plainLabel(QStringLiteral("INSTALLED"), this, 8, QFont::Bold);
        QFont font = installedMark_->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
        installedMark_->setFont(font);
        QPalette palette = installedMark_->palette();
        palette.setColor(QPalette::WindowText, QColor(52, 168, 83));
        installedMark_->setPalette(palette);
        titleRow->addWidget(installedMark_);
    }
    // The stretch keeps the title and the mark together at the left instead of spreading them over
    // the row.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    tagline_ = ViewText::plainLabel(plugin_.tagline, this, 12);
    tagline_->setWordWrap(true);
    tagline_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most two lines: a longer tagline is cut off rather than growing the card.
    tagline_->setMaximumHeight(2 * tagline_->fontMetrics().lineSpacing());
    // The tooltip carries the whole tagline, since the label may show only a shortened one.
    tagline_->setToolTip(ViewText::plainToolTip(plugin_.tagline));
    PluginLibraryStyle::fade(tagline_, 0.6);
    texts->addWidget(tagline_);
    column->addLayout(texts);
    // Spare height goes here, which keeps the action row at the bottom edge when a card is taller
    // than its contents.
    column->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PluginLibraryStyle::categoryLabel(title(plugin_.category),
                                                        PluginLibraryContent::categorySymbolName(plugin_.category),
                                                        this));
    bottom->addStretch(1);
    if (isInstalled_) {
        action_ = new QPushButton(QStringLiteral("Run"), this);
        // Only Run depends on canRun. The flag is read once, when the card is built, so a later
        // change shows only on a new card.
        action_->setEnabled(canRun);
        if (!canRun)
            action_->setToolTip(ViewText::plainToolTip(QStringLiteral("Open a project to run this plugin")));
        connect(action_, &QPushButton::clicked, this, [run] { run(); });
    } else {
        action_ = new QPushButton(QStringLiteral("Install"), this);
        PluginLibraryStyle::makeProminent(action_);
        connect(action_, &QPushButton::clicked, this, [install] { install(); });
    }
    bottom->addWidget(action_);
    column->addLayout(bottom);
}

// The card's width is known only after layout, so the tagline is shortened here and not in the
// constructor.
void PluginCardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Takes off the column's left and right margins of 18: a card 250 wide leaves 214 for the
    // text. This has to change together with the margins set in the constructor.
    const int width = this->width() - 2 * 18;
    // Starts from the full tagline in plugin_, not from the label's text, so words cut at a narrow
    // width come back when the card grows.
    tagline_->setText(PluginLibraryStyle::elidedToLines(plugin_.tagline, tagline_->font(), width, 2));
}

void PluginCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the one-pixel outline, which is centred on the path, inside the
    // widget's edges.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    // Reading the palette on each paint lets the card follow a change of colour scheme without
    // being rebuilt.
    painter.fillPath(card, palette().color(QPalette::Window));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    painter.setPen(QPen(line, 1));
    painter.drawPath(card);
}
