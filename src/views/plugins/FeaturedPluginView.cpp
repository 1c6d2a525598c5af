/*
 * Lays out and paints the wide panel for one plugin: the tile on the left, and beside it a column
 * of heading, title, details and an action row. The constructor builds the child widgets once from
 * its own copy of the plugin. Nothing updates them afterwards, so a change of installed state
 * needs a new view. The background is not a child: paintEvent draws it beneath them on each
 * repaint from the same accent colour.
 */
#include "views/plugins/FeaturedPluginView.h"

#include "views/plugins/PluginAccentColor.h"
#include "views/plugins/PluginLibraryStyle.h"
#include "views/plugins/PluginSymbolTile.h"
#include "views/widgets/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

FeaturedPluginView::FeaturedPluginView(SablecrestPlugin plugin, bool isInstalled, std::function<void()> install,
                                       std::function<void()> run, QWidget* parent)
    : QWidget(parent)
    , plugin_(std::move(plugin))
{
    const QColor accent = accentColor(plugin_.accent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(26);
    tile_ = new PluginSymbolTile(plugin_.symbolName, accent, 132, 26, 52, 0.18, this);
    row->addWidget(tile_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(9);
    auto* pick = ViewText::plainLabel(QStringLiteral("EDITOR'S PICK"), this, 11, QFont::Bold);
    QFont pickFont = pick->font();
    pickFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    pick->setFont(pickFont);
    QPalette pickPalette = pick->palette();
    pickPalette.setColor(QPalette::WindowText, accent);
    pick->setPalette(pickPalette);
    column->addWidget(pick);
    column->addWidget(ViewText::plainLabel(plugin_.title, this, 32, QFont::Bold));
    details_ = ViewText::plainLabel(plugin_.details, this, 13);
    details_->setWordWrap(true);
    PluginLibraryStyle::fade(details_, 0.6);
    column->addWidget(details_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    action_ = new QPushButton(isInstalled ? QStringLiteral("Run Plugin") : QStringLiteral("Install"), this);
    PluginLibraryStyle::makeProminent(action_);
    // The choice is fixed here and isInstalled is not kept. The chosen callback is copied into the
    // connection and must hold a target, because calling an empty std::function throws.
    if (isInstalled)
        connect(action_, &QPushButton::clicked, this, [run] { run(); });
    else
        connect(action_, &QPushButton::clicked, this, [install] { install(); });
    actions->addWidget(action_);
    version_ = ViewText::plainLabel(QStringLiteral("v") + plugin_.version + QStringLiteral(" · ") + plugin_.author,
                                    this, 11);
    PluginLibraryStyle::fade(version_, 0.4);
    actions->addWidget(version_);
    actions->addStretch(1);
    column->addLayout(actions);
    // Stretch 1 gives the text column the width left over beside the tile, whose stretch is 0.
    row->addLayout(column, 1);
}

void FeaturedPluginView::paintEvent(QPaintEvent*)
{
    const QColor accent = accentColor(plugin_.accent);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The one-pixel pen is centred on the path, so the half-pixel inset keeps the outline inside
    // the widget. At a width of 600 the path runs from 0.5 to 599.5 and the stroke covers 0 to
    // 600; without the inset its outer half would be clipped.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    QColor fill = accent;
    fill.setAlphaF(0.075f);
    painter.fillPath(panel, fill);
    QColor line = accent;
    line.setAlphaF(0.2f);
    painter.setPen(QPen(line, 1));
    painter.drawPath(panel);
}
