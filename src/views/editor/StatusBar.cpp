/*
 * Shows the store's cursor position and status message in two labels. The change signals serve
 * only as a prompt: each slot reads the current value from the store. The constructor connects
 * both slots and then calls them once, so the labels are right before the first change.
 */
#include "views/editor/StatusBar.h"

#include "stores/ProjectStore.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

// The cast drops the fraction toward zero: 12.9 gives "12" and -0.5 gives "0". The range check has
// to come first, because casting a double that does not fit the integer is undefined behaviour.
QString coordinateText(double value)
{
    // 2^63 itself does not fit; every double below it does.
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        return QStringLiteral("?");
    return QString::number(static_cast<qint64>(value));
}

QFont captionFont(const QWidget& widget)
{
    QFont font = widget.font();
    font.setPixelSize(11);
    return font;
}

}

StatusBar::StatusBar(ProjectStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(18);

    position_ = new QLabel(this);
    position_->setTextFormat(Qt::PlainText);
    // Digits of one width, so the message does not jump while the pointer moves.
    QFont digits = captionFont(*this);
    // Only the family is replaced, so the caption's pixel size stays.
    digits.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    position_->setFont(digits);
    position_->setMinimumWidth(74);
    position_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    position_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(position_);

    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(captionFont(*this));
    message_->setForegroundRole(QPalette::PlaceholderText);
    // Ignored keeps a long message from demanding its full width, which would otherwise widen the
    // bar's minimum size; the stretch of 1 gives the label the remaining space.
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(message_, 1);

    connect(&store_, &ProjectStore::canvasCursorPositionChanged, this, &StatusBar::showPosition);
    connect(&store_, &ProjectStore::statusMessageChanged, this, &StatusBar::showMessage);
    showPosition();
    showMessage();
}

QString StatusBar::positionText(const CanvasPoint& point)
{
    return coordinateText(point.x) + QStringLiteral(" x ") + coordinateText(point.y);
}

void StatusBar::showPosition()
{
    const std::optional<CanvasPoint>& point = store_.canvasCursorPosition();
    position_->setVisible(point.has_value());
    // The text is cleared along with hiding the label, so no old coordinates stay in it.
    position_->setText(point ? positionText(*point) : QString());
}

void StatusBar::showMessage()
{
    message_->setText(store_.statusMessage());
}

void StatusBar::paintEvent(QPaintEvent*)
{
    // A translucent bar over the canvas and the lower panels.
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.92f);
    painter.fillRect(rect(), fill);
}
