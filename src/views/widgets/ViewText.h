#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Small text helpers shared by the windows' views.
namespace ViewText {

// `base` at `pixelSize` logical pixels (one design point is one pixel) and `weight`.
QFont font(const QFont& base, int pixelSize, QFont::Weight weight = QFont::Normal);

// A label that shows `text` exactly as given: never read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize, QFont::Weight weight = QFont::Normal);

// Tooltips guess rich text from the content; this wraps outside text so it always shows as written.
QString plainToolTip(const QString& text);

// A path with the home folder shown as "~", only where the home folder is the path's whole
// leading part: "/home/ann/a.sablecrest" gives "~/a.sablecrest", "/home/ann2/a" stays as it is,
// and a home folder met later in the path is left alone. A root or empty home changes nothing.
QString abbreviatingHome(const QString& path, const QString& homePath);

}
