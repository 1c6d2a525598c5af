/*
 * Styling helpers for labels and buttons, plus a small icon-and-title row that fades its own text.
 */
#include "views/PluginLibraryStyle.h"

#include "views/SymbolIcons.h"
#include "views/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace PluginLibraryStyle {

void fade(QLabel* label, double strength)
{
    QPalette palette = label->palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(float(strength));
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The disabled rule comes last so that it wins over the equally specific pressed one.
void makeProminent(QPushButton* button)
{
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 6px; padding: 4px 14px; }"
        "QPushButton:pressed { background: palette(dark); }"
        "QPushButton:disabled { background: palette(mid); }"));
}

QWidget* categoryLabel(const QString& title, const QString& symbolName, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(widget);
    // The same 0.4 as the text's fade, so both match. The pixmap is drawn once and keeps this
    // colour if the palette changes later.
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
