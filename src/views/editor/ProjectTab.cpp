#include "views/editor/ProjectTab.h"

#include "views/panels/PanelChrome.h"
#include "views/editor/ProjectThumbnail.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void setElided(QLabel* label, const QString& text, Qt::TextElideMode mode)
{
    const QString shown = label->fontMetrics().elidedText(text, mode, ProjectTab::textColumnWidth);
    if (label->text() != shown)
        label->setText(shown);
}

}

ProjectTab::ProjectTab(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);

    thumbnail_ = new ProjectThumbnail(this);
    thumbnail_->setFramed(true);
    row->addWidget(thumbnail_);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    badge_ = ViewText::plainLabel(QStringLiteral("UNSAVED"), this, 9, QFont::DemiBold);
    badge_->setForegroundRole(QPalette::PlaceholderText);
    name_ = ViewText::plainLabel(QString(), this, 11);
    path_ = new QLabel(this);
    path_->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(9);
    path_->setFont(mono);
    QPalette faded = path_->palette();
    faded.setColor(QPalette::WindowText, PanelChrome::withOpacity(faded.color(QPalette::WindowText), 0.35));
    path_->setPalette(faded);
    for (QLabel* label : {badge_, name_, path_}) {
        label->setMaximumWidth(textColumnWidth);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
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
    badge_->setVisible(isUnsaved);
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

QSize ProjectTab::sizeHint() const { return layout()->sizeHint(); }

QSize ProjectTab::minimumSizeHint() const { return layout()->minimumSize(); }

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
