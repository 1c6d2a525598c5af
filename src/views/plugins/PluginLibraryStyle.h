#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Shared looks of the plugin library's cards, panel and header.
namespace PluginLibraryStyle {

// Text in the secondary (0.6) or tertiary (0.4) strength of the window text colour.
void fade(QLabel* label, double strength);
// A button filled with the accent of the palette: the one prominent action of a card or panel.
void makeProminent(QPushButton* button);
// The text as it fits in `lines` lines of `width` pixels, word-wrapped, the last line ending in
// an ellipsis when the text goes on.
QString elidedToLines(const QString& text, const QFont& font, int width, int lines);
// A label with the category's symbol beside its title.
QWidget* categoryLabel(const QString& title, const QString& symbolName, QWidget* parent);

}
