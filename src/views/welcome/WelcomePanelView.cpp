/*
 * Lays out the start screen as one centred column and connects its buttons to the callbacks in
 * actions_. The height drives a small state machine: the recent projects' box shrinks first, then
 * resizeEvent hides the icon, and heightWithoutIcon gives both it and minimumSizeHint a figure
 * that does not depend on whether the icon is showing. A press on the background starts a window
 * move, which the move and release handlers continue through dragOffset_ if the system does not
 * take it over. The drop target switches isImageDropTargeted_, which paintEvent turns into a blue
 * outline.
 */
#include "views/welcome/WelcomePanelView.h"

#include "stores/ProjectStore.h"
#include "views/editor/ImageDropTarget.h"
#include "views/welcome/RecentProjectsList.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

const QColor systemBlue(0x0A, 0x84, 0xFF);

// An action left unset makes its button do nothing; calling an empty std::function would throw.
void callIfSet(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

QColor withAlpha(QColor colour, float alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// The rounded box behind the recent projects.
class RecentsBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        // A faint layer of the text colour sets the box off from the panel in light and dark
        // palettes alike.
        painter.fillPath(shape, withAlpha(palette().color(QPalette::WindowText), 0.04f));
    }
};

// The round close button: a cross in a thin ring, drawn here so it keeps its shape at any
// scale and in any icon theme. Only the circle takes clicks.
class CloseRingButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Qt asks this before it treats a press as being on the button. For a 24 × 24 button the
    // centre is (12, 12) and the radius 12: a press at (4, 4) gives 64 + 64 = 128, within 144, and
    // counts; one at (2, 2) gives 200 and misses.
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF offset = QPointF(pos) - QRectF(rect()).center();
        const double radius = std::min(width(), height()) / 2.0;
        return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        // For darker(), 100 means unchanged, so the ring is slightly darker than the panel at rest
        // (104), more under the pointer (108) and most while pressed (115). Pressed is tested
        // first because the pointer is usually over the button then too.
        QColor fill = palette().color(QPalette::Window).darker(isDown() ? 115 : (underMouse() ? 108 : 104));
        painter.setBrush(fill);
        painter.setPen(QPen(withAlpha(palette().color(QPalette::Mid), 0.45f), 0.5));
        painter.drawEllipse(circle);
        // A bold cross about 9 points across.
        const QPointF centre = circle.center();
        // Each stroke spans 2 × 3.5 = 7 in both directions, and the round caps of the 1.8 pen add
        // 0.9 at each end: 8.8 in all.
        const double arm = 3.5;
        QPen cross(palette().color(QPalette::PlaceholderText), 1.8);
        cross.setCapStyle(Qt::RoundCap);
        painter.setPen(cross);
        painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    }
};

// The Brushdesk card: a flat button that draws its own rounded background.
class CardButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // This replaces the push button's own painting, so text or an icon set on the card would not
    // appear; what it shows comes from child labels.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        painter.fillPath(shape, withAlpha(palette().color(QPalette::WindowText), isDown() ? 0.09f : 0.045f));
    }
};

}

WelcomePanelView::WelcomePanelView(ProjectStore& store, WelcomeActions actions, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , actions_(std::move(actions))
{
    // The designed height, or less on a small screen: then the recent projects' box, which
    // scrolls, gives up the difference, and on a very small one (a scaled laptop screen) the
    // icon goes too; every button and the recent projects stay in view.
    setFixedWidth(panelWidth);
    // A maximum instead of a fixed height lets a window make the panel shorter, down to
    // minimumSizeHint.
    setMaximumHeight(panelHeight);
    // Leaves the corners outside the rounded panel transparent; paintEvent fills the rest.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 20);
    column->setSpacing(14);
    column->addWidget(buildHeader(), 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    open_ = new QPushButton(QStringLiteral("Open..."), this);
    newProject_ = new QPushButton(QStringLiteral("New Project"), this);
    // Ctrl+O and Ctrl+N come from the window's shared menu actions; binding them here too
    // would make both ambiguous, and Qt then fires neither.
    buttons->addWidget(open_);
    buttons->addWidget(newProject_);
    column->addLayout(buttons);
    column->setAlignment(buttons, Qt::AlignHCenter);
    // The lambdas look up actions_ at the time of the click, through this.
    connect(open_, &QPushButton::clicked, this, [this] { callIfSet(actions_.openProject); });
    connect(newProject_, &QPushButton::clicked, this, [this] { callIfSet(actions_.newProject); });

    quickStart_ = buildQuickStartCard();
    column->addWidget(quickStart_, 0, Qt::AlignHCenter);

    auto* box = new RecentsBox(this);
    box->setFixedWidth(RecentProjectsList::boxWidth);
    // Between these two limits the box can give up 242 - 120 = 122 of height before the icon has
    // to go. Its stretch factor of 1 in the column makes it the part that takes up changes in
    // height.
    box->setMinimumHeight(RecentProjectsList::smallestBoxHeight);
    box->setMaximumHeight(RecentProjectsList::boxHeight);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    // The list receives its own copies of these two callbacks, so a later change to actions_ would
    // not reach it, unlike the buttons above.
    recents_ = new RecentProjectsList(store_, actions_.openRecent, actions_.removeRecent, box);
    boxLayout->addWidget(recents_);
    column->addWidget(box, 1, Qt::AlignHCenter);
    column->addStretch(0);

    // The close button is outside the column layout: it is placed by hand in the top left corner
    // and raised so that no laid-out widget covers it.
    close_ = new CloseRingButton(this);
    close_->setFixedSize(24, 24);
    // Keeps the close button out of the keyboard's focus order.
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->move(18, 18);
    close_->raise();
    connect(close_, &QToolButton::clicked, this, [this] { callIfSet(actions_.close); });

    // A dropped image becomes a new project; a drop that yields none leaves the window as it is.
    new ImageDropTarget(this, store_.userQuestions(),
                        {[this](bool targeted) { setImageDropTargeted(targeted); },
                         [this] {
                             // Two steps: the outer function hands out a receiver, and the
                             // receiver gets the image, or an empty optional when there is none.
                             // actions_.openImage is looked up when the image arrives.
                             return [this](std::optional<PastedImage> image) {
                                 if (image && actions_.openImage)
                                     actions_.openImage(*image);
                             };
                         }});
}

QWidget* WelcomePanelView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    icon_ = new QLabel(header);
    // The fixed side is what heightWithoutIcon and resizeEvent count with, whatever the size of
    // the picture inside.
    icon_->setFixedSize(iconSide, iconSide);
    icon_->setAlignment(Qt::AlignCenter);
    // The application's icon once the program has one; until then its palette symbol.
    const QIcon appIcon = QApplication::windowIcon().isNull()
        ? SymbolIcons::icon(QStringLiteral("paintpalette"), systemBlue)
        : QApplication::windowIcon();
    // The fallback symbol is drawn at 72 inside the 106 square, leaving a margin; a real
    // application icon may fill it.
    icon_->setPixmap(appIcon.pixmap(QApplication::windowIcon().isNull() ? 72 : iconSide));
    column->addWidget(icon_, 0, Qt::AlignHCenter);

    QLabel* name = ViewText::plainLabel(QStringLiteral("Sablecrest"), header, 22, QFont::Bold);
    column->addWidget(name, 0, Qt::AlignHCenter);
    QLabel* tagline = ViewText::plainLabel(QStringLiteral("Native pixel editor"), header, 16);
    tagline->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    return header;
}

QPushButton* WelcomePanelView::buildQuickStartCard()
{
    auto* card = new CardButton(this);
    // The same width as RecentProjectsList::boxWidth, so the card lines up with the box below it.
    // The size is set by hand because a push button does not take it from the layout inside.
    card->setFixedSize(360, 48);
    card->setCursor(Qt::PointingHandCursor);
    card->setToolTip(QStringLiteral("Open the Brushdesk quick-start guide"));
    card->setAccessibleName(QStringLiteral("Coming from Brushdesk?"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);

    auto* arrows = new QLabel(card);
    arrows->setPixmap(SymbolIcons::icon(QStringLiteral("arrow.left.arrow.right"), systemBlue).pixmap(16, 16));
    row->addWidget(arrows);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(ViewText::plainLabel(QStringLiteral("Coming from Brushdesk?"), card, 13, QFont::DemiBold));
    QLabel* tour = ViewText::plainLabel(QStringLiteral("Take the 60-second workspace tour"), card, 11);
    tour->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(tour);
    row->addLayout(texts);
    row->addStretch(1);

    auto* chevron = new QLabel(card);
    chevron->setPixmap(SymbolIcons::icon(QStringLiteral("chevron.right"), palette().color(QPalette::PlaceholderText)).pixmap(10, 10));
    row->addWidget(chevron);
    // Has to come after the labels are added, since findChildren sees just those that exist now.
    // They let the mouse through so that the whole card acts as one button.
    for (QLabel* label : card->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(card, &QPushButton::clicked, this, [this] { callIfSet(actions_.showBrushdeskQuickStart); });
    return card;
}

void WelcomePanelView::setImageDropTargeted(bool targeted)
{
    // Repeated reports of the same state cause no repaint.
    if (isImageDropTargeted_ == targeted)
        return;
    isImageDropTargeted_ = targeted;
    update();
}

// The window has no title bar: the panel's background moves it. The window manager does the
// moving where it can; elsewhere the window follows the pointer.
void WelcomePanelView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Clears what an earlier drag may have left, so that the move handler stays idle when the
    // system takes over the move.
    dragOffset_.reset();
    if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove())
        return;
    // With the pointer at (500, 300) and the frame's corner at (420, 260) the offset is (80, 40);
    // once the pointer reaches (510, 305) the window goes to (430, 265). The frame's corner is
    // used because move() places a window by its frame.
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void WelcomePanelView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragOffset_ && event->buttons().testFlag(Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - *dragOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void WelcomePanelView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragOffset_.reset();
    QWidget::mouseReleaseEvent(event);
}

// The layout's minimum counts the icon while it shows and skips it, spacing included, once it is
// hidden. Taking off 106 + 7 = 113 in the first case alone gives the same answer in both.
// isHidden() is used rather than isVisible() because an icon in a window not yet shown is
// invisible but still counts. icon_ is null until buildHeader has made it.
int WelcomePanelView::heightWithoutIcon() const
{
    if (!icon_)
        return layout()->minimumSize().height();
    const int iconHeight = icon_->isHidden() ? 0 : iconSide + icon_->parentWidget()->layout()->spacing();
    return layout()->minimumSize().height() - iconHeight;
}

// The default hint would come from the layout and include a showing icon, which would keep the
// panel from shrinking to the height where the icon goes.
QSize WelcomePanelView::minimumSizeHint() const { return {panelWidth, heightWithoutIcon()}; }

// The threshold does not change when the icon does, so hiding it cannot make it come straight
// back. If the rest needs 400, the icon shows from 400 + 106 + 7 = 513 upwards.
void WelcomePanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The icon goes only once the recent projects' box has given up all it can.
    icon_->setVisible(height() >= heightWithoutIcon() + iconSide + icon_->parentWidget()->layout()->spacing());
    close_->raise();
}

void WelcomePanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-wide border on whole pixels and keeps it inside the
    // widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    panel.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(panel, palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(panel);
    if (isImageDropTargeted_) {
        QPainterPath outline;
        // The radius shrinks by the same 3 as the rectangle, 22 to 19, so the outline runs
        // parallel to the panel's corners.
        outline.addRoundedRect(bounds.adjusted(3, 3, -3, -3), cornerRadius - 3, cornerRadius - 3);
        painter.setPen(QPen(systemBlue, 2));
        painter.drawPath(outline);
    }
}
