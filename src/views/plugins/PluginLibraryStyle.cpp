/*
 * Styling helpers for the plugin library's labels and buttons, plus a function that shortens text
 * to a number of lines. fade and makeProminent change a widget the caller owns, categoryLabel
 * builds a new one under the given parent, and elidedToLines only computes a string.
 */
#include "views/plugins/PluginLibraryStyle.h"

#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QFontMetrics>
#include <QTextLayout>

namespace PluginLibraryStyle {

// Sets the alpha of the label's current text colour and leaves its red, green and blue alone. The
// strength replaces the earlier alpha, so fading twice at 0.6 still gives 0.6, not 0.36.
void fade(QLabel* label, double strength)
{
    QPalette palette = label->palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(float(strength));
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void makeProminent(QPushButton* button)
{
    // The palette() references take the colours from the button's palette, so the style needs no
    // fixed colour values.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 6px; padding: 4px 14px; }"
        "QPushButton:pressed { background: palette(dark); }"
        "QPushButton:disabled { background: palette(mid); }"));
}

QString elidedToLines(const QString& text, const QFont& font, int width, int lines)
{
    // With no usable width or line count nothing can be measured, so the text comes back uncut.
    if (width <= 0 || lines <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    // Lines can be created only between beginLayout and endLayout, and each needs its width set
    // before its text range is read.
    layout.beginLayout();
    QString result;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // Only the last permitted line can be cut, and only if text remains after it. With two
        // lines, if the second starts at character 30 and ends at 58 of 90, everything from 30 on
        // is elided to one line's width.
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            // The rest of the text goes into the last line, cut with an ellipsis.
            result += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Pieces are joined without line breaks, so the label that shows the result has to wrap it
        // again.
        result += part;
    }
    layout.endLayout();
    return result;
}

QWidget* categoryLabel(const QString& title, const QString& symbolName, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(widget);
    // The alpha is put into the icon's colour because fade works on a label's text colour and
    // would not change a pixmap. Both use 0.4, so symbol and title look equally faint.
    QColor tertiary = widget->palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.4f);
    icon->setPixmap(SymbolIcons::icon(symbolName, tertiary).pixmap(12, 12));
    auto* text = ViewText::plainLabel(title, widget, 11);
    fade(text, 0.4);
    layout->addWidget(icon);
    layout->addWidget(text);
    return widget;
}

}
