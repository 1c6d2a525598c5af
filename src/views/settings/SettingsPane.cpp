/*
 * Lays out grouped settings in one scrolling column. A pane calls addSection and then addRow for
 * each row; box_ and boxLayout_ point to the section being filled, and closeSection clears them
 * before the next one. The column ends in a stretch, and new items are inserted just before it, so
 * content stays packed at the top.
 */
#include "views/settings/SettingsPane.h"

#include "views/widgets/ViewText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace {

QLabel* wrappingLabel(const QString& text, QWidget* parent)
{
    auto* label = ViewText::plainLabel(text, parent, 11);
    label->setWordWrap(true);
    SettingsPane::makeSecondary(label);
    return label;
}

}

SettingsPane::SettingsPane(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    content_ = new QWidget(this);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(6);
    // This stretch must stay last: the insertions below count on it being at index count() - 1.
    column_->addStretch(1);
    setWidget(content_);
}

// Fades the label's own text colour to 60 % in a copy of its palette. The colour is fixed at the
// time of the call, and a second call sets the same alpha again rather than fading further.
void SettingsPane::makeSecondary(QLabel* label)
{
    QPalette palette = label->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, secondary);
    label->setPalette(palette);
}

void SettingsPane::closeSection()
{
    // Before the first section there is nothing to close, so no gap appears at the top.
    if (!box_)
        return;
    column_->insertSpacing(column_->count() - 1, 14);
    box_ = nullptr;
    boxLayout_ = nullptr;
}

void SettingsPane::addSection(const QString& header, const QString& footer)
{
    closeSection();
    if (!header.isEmpty()) {
        auto* label = ViewText::plainLabel(header, content_, 12, QFont::DemiBold);
        column_->insertWidget(column_->count() - 1, label);
    }
    auto* box = new QFrame(content_);
    box->setObjectName(QStringLiteral("settingsSection"));
    box->setFrameShape(QFrame::StyledPanel);
    // The rule selects by object name because labels and divider lines inside the box are frames
    // too and would otherwise get the border as well.
    box->setStyleSheet(QStringLiteral("QFrame#settingsSection { background: palette(base); border: 1px solid "
                                      "palette(mid); border-radius: 8px; }"));
    boxLayout_ = new QVBoxLayout(box);
    boxLayout_->setContentsMargins(12, 6, 12, 6);
    boxLayout_->setSpacing(0);
    column_->insertWidget(column_->count() - 1, box);
    box_ = box;
    // Rows go into the box, which is already in place, so the footer can follow it at once.
    if (!footer.isEmpty())
        column_->insertWidget(column_->count() - 1, wrappingLabel(footer, content_));
}

void SettingsPane::addRow(QWidget* row)
{
    // A row added before any section opens one without header or footer.
    if (!box_)
        addSection();
    // The line goes before a row, never after, so three rows give two lines and none at the box's
    // edges.
    if (boxLayout_->count() > 0) {
        auto* line = new QFrame(box_);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet(QStringLiteral("color: palette(midlight);"));
        boxLayout_->addWidget(line);
    }
    row->setParent(box_);
    row->setMinimumHeight(32);
    boxLayout_->addWidget(row);
}

QWidget* SettingsPane::labelledRow(const QString& text, QWidget* control)
{
    // The row starts without a parent; addRow gives it one. The control moves into the row through
    // the layout.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    return row;
}
