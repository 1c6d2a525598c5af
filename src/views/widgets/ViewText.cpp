/*
 * Builds fonts, labels, tooltips and shortened paths for the views from the values passed in, and
 * keeps no state.
 */
#include "views/widgets/ViewText.h"

#include <QLabel>

namespace ViewText {

QFont font(const QFont& base, int pixelSize, QFont::Weight weight)
{
    QFont result = base;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize, QFont::Weight weight)
{
    auto* label = new QLabel(parent);
    // Set before the text, so the label never guesses from the content whether it is markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font(label->font(), pixelSize, weight));
    return label;
}

QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QString abbreviatingHome(const QString& path, const QString& homePath)
{
    QString home = homePath;
    // Stops at one character so that "/" is left for the check below; "/home/ann//" becomes
    // "/home/ann".
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home.isEmpty() || home == QStringLiteral("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

}
