#include "views/editor/ProjectTab.h"

#include "views/panels/PanelChrome.h"
#include "views/editor/ProjectThumbnail.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The tab's insets and the space between the lines of its text column.
constexpr int horizontalInset = 8;
constexpr int verticalInset = 6;
constexpr int lineSpacing = 1;

// The "Unsaved" line: its word while the project has unsaved changes and no height at all
// otherwise, with the space below it that parts it from the name. It is never hidden: showing a
// widget again makes Qt ask the window system where the pointer is, a round trip on the first
// edit after every save or undo back to it.
class BadgeLine : public QLabel {
public:
    explicit BadgeLine(QWidget* parent) : QLabel(parent) {}

    void setShown(bool shown)
    {
        if (shown == !text().isEmpty())
            return;
        setContentsMargins(0, 0, 0, shown ? lineSpacing : 0);
        setText(shown ? QStringLiteral("UNSAVED") : QString());
    }

    QSize sizeHint() const override { return text().isEmpty() ? QSize(0, 0) : QLabel::sizeHint(); }
    QSize minimumSizeHint() const override { return text().isEmpty() ? QSize(0, 0) : QLabel::minimumSizeHint(); }
};

struct TextLines {
    BadgeLine* badge;
    QLabel* name;
    QLabel* path;
};

// The three lines of the text column, made alike for a tab and for measuring one.
TextLines makeTextLines(QWidget* parent)
{
    const TextLines lines{new BadgeLine(parent), new QLabel(parent), new QLabel(parent)};
    lines.badge->setFont(ViewText::font(parent->font(), 9, QFont::DemiBold));
    lines.name->setFont(ViewText::font(parent->font(), 11));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(9);
    lines.path->setFont(mono);
    for (QLabel* label : {static_cast<QLabel*>(lines.badge), lines.name, lines.path}) {
        label->setTextFormat(Qt::PlainText);
        label->setMaximumWidth(ProjectTab::textColumnWidth);
    }
    // The lines are parted by the space above the path and below the badge, each there only while
    // its line is.
    lines.path->setContentsMargins(0, lineSpacing, 0, 0);
    return lines;
}

void setElided(QLabel* label, const QString& text, Qt::TextElideMode mode)
{
    const QString shown = label->fontMetrics().elidedText(text, mode, ProjectTab::textColumnWidth);
    if (label->text() != shown)
        label->setText(shown);
}

}

ProjectTab::ProjectTab(PixelCache& pixels, QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    row->setSpacing(8);

    thumbnail_ = new ProjectThumbnail(pixels, this);
    thumbnail_->setFramed(true);
    row->addWidget(thumbnail_);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const TextLines lines = makeTextLines(this);
    badge_ = lines.badge;
    lines.badge->setShown(false);
    name_ = lines.name;
    path_ = lines.path;
    badge_->setForegroundRole(QPalette::PlaceholderText);
    QPalette faded = path_->palette();
    faded.setColor(QPalette::WindowText, PanelChrome::withOpacity(faded.color(QPalette::WindowText), 0.35));
    path_->setPalette(faded);
    // The lines that a tab shows stand together in the middle of its height.
    column->addStretch(1);
    for (QLabel* label : {badge_, name_, path_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    column->addStretch(1);
    row->addLayout(column);

    close_ = new QToolButton(this);
    close_->setAutoRaise(true);
    close_->setIcon(SymbolIcons::icon(QStringLiteral("xmark")));
    close_->setIconSize(QSize(14, 14));
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QToolButton::clicked, this, &ProjectTab::closeClicked);
    row->addWidget(close_);
    fullHeight_ = heightWithAllLines(font());
}

QString ProjectTab::displayName(const PaintProject& project)
{
    if (project.fileURL)
        return QFileInfo(project.fileURL->path()).completeBaseName();
    return project.title;
}

QString ProjectTab::shownPath(const PaintProject& project)
{
    if (!project.fileURL)
        return {};
    return ViewText::abbreviatingHome(project.fileURL->toLocalFile(), QDir::homePath());
}

void ProjectTab::setProject(const PaintProject& project, bool isActive, bool isUnsaved)
{
    projectID_ = project.id;
    thumbnail_->setProject(project);
    static_cast<BadgeLine*>(badge_)->setShown(isUnsaved);
    setElided(name_, displayName(project), Qt::ElideRight);
    const QString path = shownPath(project);
    setElided(path_, path, Qt::ElideMiddle);
    path_->setVisible(!path.isEmpty());
    const QString help = project.fileURL ? project.fileURL->toLocalFile() : displayName(project);
    setToolTip(ViewText::plainToolTip(help));
    setAccessibleName(displayName(project));
    if (active_ != isActive) {
        active_ = isActive;
        update();
    }
}

bool ProjectTab::showsBadge() const { return !badge_->text().isEmpty(); }

int ProjectTab::heightWithAllLines(const QFont& base)
{
    // Measured as the tab's own labels measure themselves, each line holding text: a label's
    // height depends on its font and on whether it has text at all.
    QWidget holder;
    holder.setFont(base);
    const TextLines lines = makeTextLines(&holder);
    lines.badge->setShown(true);
    lines.name->setText(QStringLiteral("Name"));
    lines.path->setText(QStringLiteral("~/Name"));
    const int text = lines.badge->sizeHint().height() + lines.name->sizeHint().height()
        + lines.path->sizeHint().height();
    return 2 * verticalInset + std::max(ProjectThumbnail::frameHeight, text);
}

QSize ProjectTab::sizeHint() const
{
    const QSize laidOut = layout()->sizeHint();
    return {laidOut.width(), std::max(laidOut.height(), fullHeight_)};
}

QSize ProjectTab::minimumSizeHint() const
{
    const QSize laidOut = layout()->minimumSize();
    return {laidOut.width(), std::max(laidOut.height(), fullHeight_)};
}

void ProjectTab::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fullHeight_ = heightWithAllLines(font());
        updateGeometry();
    }
}

void ProjectTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    const QColor fill = active_ ? PanelChrome::withOpacity(PanelChrome::accent(*this), 0.18)
                                : PanelChrome::withOpacity(palette().color(QPalette::WindowText), 0.06);
    painter.fillPath(shape, fill);
}
