/*
 * Builds one entry of the recent projects list: a wide flat button holding symbol, title and path
 * labels, and a small remove button beside it. Clicks run the two callbacks given to the
 * constructor. The full path stays in displayedPath_, and the path label gets a version shortened
 * to its width whenever an event filter sees it resize.
 */
#include "views/welcome/RecentRow.h"

#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QString shownPath(const QUrl& url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    return ViewText::abbreviatingHome(path, QDir::homePath());
}

}

// displayedPath_ is worked out from recent_, not from the parameter, which has been moved from by
// then; this relies on recent_ being declared first in the class.
RecentRow::RecentRow(RecentProject recent, std::function<void()> action, std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , recent_(std::move(recent))
    , displayedPath_(shownPath(recent_.url))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(8);

    open_ = new QPushButton(this);
    open_->setFlat(true);
    open_->setCursor(Qt::PointingHandCursor);
    open_->setAccessibleName(recent_.title);
    open_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* openRow = new QHBoxLayout(open_);
    openRow->setContentsMargins(0, 0, 0, 0);
    openRow->setSpacing(12);

    auto* symbol = new QLabel(open_);
    symbol->setFixedWidth(38);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("doc.richtext"), QColor(0x0A, 0x84, 0xFF)).pixmap(25, 25));
    openRow->addWidget(symbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = ViewText::plainLabel(recent_.title, open_, 16, QFont::DemiBold);
    title_->setWordWrap(true);
    texts->addWidget(title_);
    path_ = ViewText::plainLabel(displayedPath_, open_, 12);
    path_->setForegroundRole(QPalette::PlaceholderText);
    // Ignored keeps a long path from widening the row: the label takes the width it is given and
    // the text is cut to fit.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path_->installEventFilter(this);
    texts->addWidget(path_);
    openRow->addLayout(texts, 1);
    // The button takes the clicks; its labels only draw.
    for (QLabel* label : {symbol, title_, path_})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button's size hint comes from its own text and icon, not from a layout inside it, so
    // without this the labels could be squeezed.
    open_->setMinimumHeight(openRow->sizeHint().height());
    row->addWidget(open_, 1);

    remove_ = new QToolButton(this);
    remove_->setAutoRaise(true);
    remove_->setFixedSize(24, 24);
    remove_->setIconSize(QSize(12, 12));
    remove_->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), palette().color(QPalette::PlaceholderText)));
    remove_->setToolTip(QStringLiteral("Remove from recents"));
    remove_->setAccessibleName(QStringLiteral("Remove ") + recent_.title + QStringLiteral(" from recents"));
    row->addWidget(remove_);

    // An empty std::function throws when called, hence the check before each callback.
    connect(open_, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    connect(remove_, &QToolButton::clicked, this, [remove = std::move(remove)] {
        if (remove)
            remove();
    });
}

bool RecentRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == path_ && event->type() == QEvent::Resize)
        elidePath();
    return QWidget::eventFilter(watched, event);
}

void RecentRow::elidePath()
{
    // One line: a long path loses its middle, so both the folder and the file name show.
    const int available = path_->width();
    if (available <= 0)
        return;
    // Shortening starts from the full path, not from the label's present text, so a widened row
    // gets the lost characters back.
    path_->setText(path_->fontMetrics().elidedText(displayedPath_, Qt::ElideMiddle, available));
}
