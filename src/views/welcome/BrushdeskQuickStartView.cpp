/*
 * Builds a one-page guide from fixed text. The constructor stacks a header, a scrolling body and a
 * footer, with thin lines between them; the body turns workspaceItems into a grid of cards and
 * shortcutBadges into a row of key caps. The footer creates the link and the "Start editing"
 * button, and it has to be built before the Return and Enter shortcuts are connected to that
 * button. A click or either key ends in the close callback given by the caller. Colours taken from
 * the palette are read once, while the page is being built.
 */
#include "views/welcome/BrushdeskQuickStartView.h"

#include "BuildConfig.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace {

const QColor systemBlue(0x0A, 0x84, 0xFF);

// The colour comes in by value, so the caller's own, such as the shared systemBlue, keeps its
// alpha.
QColor withAlpha(QColor colour, float alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// A rounded tile filled with a faint colour, behind cards, badges and the note.
class Tile : public QFrame {
public:
    Tile(QColor fill, qreal radius, QWidget* parent)
        : QFrame(parent)
        , fill_(fill)
        , radius_(radius)
    {
    }

protected:
    // The base class's painting is left out, so no frame is drawn, only the fill. A radius of 0
    // gives the plain rectangle the header uses.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, fill_);
    }

private:
    QColor fill_;
    qreal radius_;
};

// Upper-cases the text itself, so callers pass normal sentences: "The familiar map" is shown as
// "THE FAMILIAR MAP". The spacing of 1.1 is in pixels, added between letters.
QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = ViewText::plainLabel(text.toUpper(), parent, 11, QFont::DemiBold);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* symbolLabel(const QString& symbolName, const QColor& colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The icon becomes a fixed picture here, so its colour and size do not follow later palette or
    // font changes.
    label->setPixmap(SymbolIcons::icon(symbolName, colour).pixmap(size, size));
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    // The fixed height keeps the layout from giving the line more room than its one pixel.
    line->setFixedHeight(1);
    return line;
}

}

const std::vector<BrushdeskQuickStartView::QuickStartItem>& BrushdeskQuickStartView::workspaceItems()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order is the reading order of the cards, and the numbers are plain text that has
    // to be kept in step with it by hand.
    static const std::vector<QuickStartItem> items = {
        {QStringLiteral("01"), QStringLiteral("cursorarrow.motionlines"), QStringLiteral("Tools stay on the left"),
         QStringLiteral("Selections, move tools, magic wand, fill, gradient, brush, eraser, pencil, text, and shapes "
                        "stay close to the canvas.")},
        {QStringLiteral("02"), QStringLiteral("clock.arrow.circlepath"), QStringLiteral("History stays visible"),
         QStringLiteral("Meaningful edits appear in the upper-right History panel, with direct undo and redo controls.")},
        {QStringLiteral("03"), QStringLiteral("paintpalette"), QStringLiteral("Colors stay within reach"),
         QStringLiteral("Primary and secondary colors, the hue wheel, and a compact palette live in the lower-left "
                        "workspace.")},
        {QStringLiteral("04"), QStringLiteral("square.3.layers.3d"), QStringLiteral("Layers anchor the right"),
         QStringLiteral("Rename, reorder, hide, duplicate, merge, lock, and tune opacity from the lower-right Layers "
                        "panel.")},
    };
    return items;
}

const std::vector<BrushdeskQuickStartView::ShortcutBadge>& BrushdeskQuickStartView::shortcutBadges()
{
    // The keys as they are on Linux: Ctrl where the other platform has its Command key.
    static const std::vector<ShortcutBadge> badges = {
        {{QStringLiteral("Ctrl"), QStringLiteral("Z")}, QStringLiteral("Undo")},
        {{QStringLiteral("Ctrl"), QStringLiteral("S")}, QStringLiteral("Save")},
        {{QStringLiteral("Ctrl"), QStringLiteral("N")}, QStringLiteral("New")},
        {{QStringLiteral("Ctrl"), QStringLiteral("O")}, QStringLiteral("Open")},
        {{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("R")}, QStringLiteral("Canvas size")},
    };
    return badges;
}

// Trims spaces and trailing slashes from the site, appends the guide's path and returns the result
// only if it is a complete web address. Everything else gives nullopt, on which buildFooter hides
// the link.
std::optional<QUrl> BrushdeskQuickStartView::guideAddress(const QString& makerWebsite)
{
    QString site = makerWebsite.trimmed();
    // A loop, because the text may end in several slashes; one left over would double the slash
    // before the path.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    // Strict mode reports malformed text as invalid instead of trying to repair it.
    const QUrl address(site + QStringLiteral("/brushdesk-for-mac"), QUrl::StrictMode);
    // An empty site would leave just the path. A site written without a scheme parses as a
    // relative address, and a file address has a scheme but is turned down by the last check.
    if (site.isEmpty() || !address.isValid() || address.isRelative() || address.host().isEmpty()
        || (address.scheme() != QStringLiteral("https") && address.scheme() != QStringLiteral("http")))
        return std::nullopt;
    return address;
}

BrushdeskQuickStartView::BrushdeskQuickStartView(std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , close_(std::move(close))
{
    // The designed size, or less on a small screen: then the body scrolls between the header
    // and the footer, so "Start editing" stays in view.
    setMaximumSize(pageWidth, pageHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider(this));
    // Only the body has a stretch factor, so it takes the height that the header and footer leave.
    column->addWidget(buildBody(), 1);
    column->addWidget(divider(this));
    // This call sets startEditing_, which the loop below connects to, so it cannot move after the
    // loop.
    column->addWidget(buildFooter());

    // The guide's window is no dialog, so its default button needs its own Return key.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Return on the main keys and Enter on the keypad are different keys in Qt, so each gets a
        // shortcut.
        auto* shortcut = new QShortcut(key, this);
        // Keeps the keys to this page: they work while it or one of its children has the focus,
        // not elsewhere in the program.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The key presses the button rather than calling close_, so keyboard and mouse share one
        // path and a disabled button would ignore both.
        connect(shortcut, &QShortcut::activated, startEditing_, &QPushButton::click);
    }
}

QWidget* BrushdeskQuickStartView::buildHeader()
{
    auto* header = new Tile(withAlpha(palette().color(QPalette::Highlight), 0.075f), 0, this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(28, 26, 28, 22);
    row->setSpacing(16);
    auto* icon = new QLabel(header);
    icon->setFixedSize(58, 58);
    icon->setAlignment(Qt::AlignCenter);
    // Without an application icon the palette symbol stands in, drawn at 44 and centred in the
    // same 58-pixel square, so the texts beside it do not shift.
    const bool hasAppIcon = !QApplication::windowIcon().isNull();
    icon->setPixmap(hasAppIcon ? QApplication::windowIcon().pixmap(58)
                               : SymbolIcons::icon(QStringLiteral("paintpalette"), systemBlue).pixmap(44));
    // Aligned to the top so the icon stays level with the title if the texts take more height.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(ViewText::plainLabel(QStringLiteral("Coming from Brushdesk?"), header, 27, QFont::Bold));
    QLabel* subtitle =
        ViewText::plainLabel(QStringLiteral("Your muscle memory already knows most of this workspace."), header, 15);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return header;
}

QWidget* BrushdeskQuickStartView::buildBody()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, which is what makes the wrapping texts break
    // and leaves nothing to scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is there even when everything fits, so its appearing can never narrow the content
    // and wrap the texts anew.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(24);
    // The card and badge tints come from the text colour at a low alpha, so they stand out on a
    // light background as well as a dark one.
    const QColor primary = palette().color(QPalette::WindowText);

    auto* map = new QVBoxLayout;
    map->setSpacing(14);
    map->addWidget(sectionLabel(QStringLiteral("The familiar map"), content));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    int index = 0;
    for (const QuickStartItem& item : workspaceItems()) {
        auto* card = new Tile(withAlpha(primary, 0.045f), 12, content);
        // The 28 is the card's top and bottom margin of 14 each, which leaves at least 114 for the
        // content. It is a minimum, so a card with longer wrapped text can grow.
        card->setMinimumHeight(114 + 28);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 14, 14, 14);
        cardColumn->setSpacing(10);
        auto* top = new QHBoxLayout;
        top->addWidget(symbolLabel(item.symbolName, systemBlue, 17, card));
        top->addStretch(1);
        QLabel* number = ViewText::plainLabel(item.number, card, 12);
        // This replaces the label's whole font, including the size set by plainLabel; -1 stands
        // for the default size, so the next line asks for 12 again.
        number->setFont(QFont(QStringLiteral("monospace"), -1));
        number->setFont(ViewText::font(number->font(), 12));
        number->setForegroundRole(QPalette::PlaceholderText);
        top->addWidget(number);
        cardColumn->addLayout(top);
        cardColumn->addWidget(ViewText::plainLabel(item.title, card, 15, QFont::DemiBold));
        QLabel* detail = ViewText::plainLabel(item.detail, card, 12);
        detail->setWordWrap(true);
        detail->setForegroundRole(QPalette::PlaceholderText);
        cardColumn->addWidget(detail);
        // Takes up spare height below the text, so cards of one grid row keep their titles level.
        cardColumn->addStretch(1);
        // Two cards to a row: index 2, the card numbered 03, goes to row 1, column 0.
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    map->addLayout(grid);
    column->addLayout(map);

    auto* shortcuts = new QVBoxLayout;
    shortcuts->setSpacing(12);
    shortcuts->addWidget(sectionLabel(QStringLiteral("Windows habits, Linux keys"), content));
    auto* badges = new QHBoxLayout;
    badges->setSpacing(10);
    for (const ShortcutBadge& badge : shortcutBadges()) {
        auto* tile = new Tile(withAlpha(primary, 0.035f), 10, content);
        auto* badgeColumn = new QVBoxLayout(tile);
        badgeColumn->setContentsMargins(4, 10, 4, 10);
        badgeColumn->setSpacing(7);
        auto* caps = new QHBoxLayout;
        caps->setSpacing(3);
        // This stretch and its twin after the loop centre the caps, whether the badge has two keys
        // or three.
        caps->addStretch(1);
        for (const QString& key : badge.keys) {
            QLabel* cap = ViewText::plainLabel(key, tile, 11, QFont::Medium);
            cap->setObjectName(QStringLiteral("keyCap"));
            cap->setAlignment(Qt::AlignCenter);
            cap->setMinimumSize(22, 22);
            cap->setContentsMargins(4, 0, 4, 0);
            // Selecting by object name limits the border to the caps. The palette() colours let
            // them follow the theme.
            cap->setStyleSheet(QStringLiteral("QLabel#keyCap { border: 1px solid palette(mid); border-radius: 5px; "
                                              "background: palette(base); }"));
            caps->addWidget(cap);
        }
        caps->addStretch(1);
        badgeColumn->addLayout(caps);
        QLabel* label = ViewText::plainLabel(badge.label, tile, 10);
        label->setAlignment(Qt::AlignCenter);
        label->setForegroundRole(QPalette::PlaceholderText);
        badgeColumn->addWidget(label);
        // Equal stretch factors share the width out evenly between the badges.
        badges->addWidget(tile, 1);
    }
    shortcuts->addLayout(badges);
    column->addLayout(shortcuts);

    auto* differences = new QVBoxLayout;
    differences->setSpacing(10);
    differences->addWidget(sectionLabel(QStringLiteral("Different today"), content));
    auto* note = new Tile(withAlpha(systemBlue, 0.07f), 12, content);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(14, 14, 14, 14);
    noteRow->addWidget(symbolLabel(QStringLiteral("info.circle"), systemBlue, 14, note), 0, Qt::AlignTop);
    QLabel* noteText = ViewText::plainLabel(
        QStringLiteral("Brushdesk .bdk projects and plugins are not compatible. Export important Windows work as PNG "
                       "or TIFF before moving it to Sablecrest."),
        note, 12);
    noteText->setWordWrap(true);
    noteText->setForegroundRole(QPalette::PlaceholderText);
    noteRow->addWidget(noteText, 1);
    differences->addWidget(note);
    column->addLayout(differences);
    column->addStretch(1);

    // Set once the layout is in place. The content was made without a parent, and the scroll area
    // owns it from here on.
    scroll->setWidget(content);
    return scroll;
}

QWidget* BrushdeskQuickStartView::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setFixedHeight(62);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(28, 0, 28, 0);
    link_ = new QLabel(footer);
    link_->setFont(ViewText::font(link_->font(), 12));
    if (const std::optional<QUrl> address = guideAddress(QString::fromUtf8(BuildConfig::makerWebsite))) {
        link_->setTextFormat(Qt::RichText);
        // The address is percent-encoded and then HTML-escaped, so an ampersand or quote in it
        // cannot break the href attribute. There is a single arg call, so percent signs within the
        // address are not taken for further place markers.
        link_->setText(QStringLiteral("<a href=\"%1\">Read the full Brushdesk switch guide</a>")
                           .arg(address->toString(QUrl::FullyEncoded).toHtmlEscaped()));
        // Qt opens the address itself; without this a click would only emit linkActivated.
        link_->setOpenExternalLinks(true);
    } else {
        // Without the maker's web site the guide has no address to link to.
        link_->hide();
    }
    row->addWidget(link_);
    // The stretch holds the button at the right edge, also when the link is hidden.
    row->addStretch(1);
    startEditing_ = new QPushButton(QStringLiteral("Start editing"), footer);
    startEditing_->setDefault(true);
    startEditing_->setAutoDefault(true);
    connect(startEditing_, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (close_)
            close_();
    });
    row->addWidget(startEditing_);
    return footer;
}
