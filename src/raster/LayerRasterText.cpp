#include "raster/LayerRasterText.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerEdit.h"
#include "raster/LayerRasterFoundation.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QMutex>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace LayerRasterService {

namespace {

struct FaceName {
    QString family;
    QString style; // empty: the family's regular face
};

QString withoutSpaces(QString s)
{
    return s.remove(QLatin1Char(' '));
}

// An installed font named by family, by full name ("DejaVu Sans Bold") or by PostScript-style
// name ("DejaVuSans-Bold"); nothing when no installed font has the name.
std::optional<FaceName> installedFace(const QString& name)
{
    if (QFontDatabase::hasFamily(name))
        return FaceName{name, QString()};
    // Text may be drawn on any thread: the cache is the engine's one shared state.
    static QMutex mutex;
    static QHash<QString, std::optional<FaceName>> cache;
    QMutexLocker lock(&mutex);
    const auto cached = cache.constFind(name);
    if (cached != cache.constEnd())
        return *cached;
    std::optional<FaceName> found;
    for (const QString& family : QFontDatabase::families()) {
        for (const QString& style : QFontDatabase::styles(family)) {
            if (name.compare(family + QLatin1Char(' ') + style, Qt::CaseInsensitive) == 0
                || name.compare(withoutSpaces(family) + QLatin1Char('-') + withoutSpaces(style), Qt::CaseInsensitive) == 0) {
                found = FaceName{family, style};
                break;
            }
        }
        if (found)
            break;
    }
    cache.insert(name, found);
    return found;
}

// Line breaks of any convention become line separators, which the layout breaks lines at.
QString layoutText(const QString& text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    result.replace(QLatin1Char('\r'), QChar::LineSeparator);
    result.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    return result;
}

}

EditOutcome drawText(PixelCache& cache, const QString& text, PaintLayer& layer, double canvasWidth,
                     double canvasHeight, CanvasPoint at, const ColorValue& color, const QString& fontFamily,
                     bool isBold, bool isItalic, bool isUnderlined, bool isStruckThrough,
                     CanvasTextAlignment alignment, QSizeF textBoxSize, double fontSize)
{
    const QRectF box(at.x, at.y, textBoxSize.width(), textBoxSize.height());
    if (text.isEmpty() || detail::isEmptyRect(box) || !std::isfinite(at.x) || !std::isfinite(at.y)
        || !std::isfinite(fontSize) || !(fontSize > 0))
        return EditOutcome::nothingToDo();
    // The text is clipped to its box: only the rows of the box change.
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    QImage* image = edit.rowsUnder(box.intersected(QRectF(0, 0, canvasWidth, canvasHeight)));
    if (!image)
        return *edit.failure();

    QFont font = detail::textFont(fontFamily, isBold, isItalic, fontSize, image->logicalDpiY());
    font.setUnderline(isUnderlined);
    font.setStrikeOut(isStruckThrough);
    QTextLayout layout(layoutText(text), font, image);
    QTextOption option(detail::textAlignment(alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // Lines past the box's bottom edge would only be clipped away.
    while (y < box.height()) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();

    draw(*image, canvasWidth, canvasHeight, [&](QPainter& p) {
        p.setClipRect(box, Qt::IntersectClip);
        p.setPen(color.toQColor());
        layout.draw(&p, box.topLeft());
    });
    return edit.store(layer);
}

namespace detail {

Qt::Alignment textAlignment(CanvasTextAlignment alignment)
{
    switch (alignment) {
    case CanvasTextAlignment::left:
        return Qt::AlignLeft;
    case CanvasTextAlignment::center:
        return Qt::AlignHCenter;
    case CanvasTextAlignment::right:
        return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

QString defaultSansSerifFamily()
{
    static const QString family = [] {
        QFont probe(QStringLiteral("sans-serif"));
        probe.setStyleHint(QFont::SansSerif);
        return QFontInfo(probe).family();
    }();
    return family;
}

QFont textFont(const QString& family, bool isBold, bool isItalic, double pixelSize, int deviceDpi)
{
    const std::optional<FaceName> face = installedFace(family);
    QFont font(face ? face->family : defaultSansSerifFamily());
    // A named face is used as it is; asking for bold or italic turns to the family's faces.
    if (face && !face->style.isEmpty() && !isBold && !isItalic) {
        font.setStyleName(face->style);
    } else {
        font.setWeight(isBold ? QFont::Bold : QFont::Normal);
        font.setItalic(isItalic);
    }
    // Point sizes keep fractions where pixel sizes cannot: at the device's DPI this is
    // exactly pixelSize pixels.
    font.setPointSizeF(pixelSize * 72.0 / (deviceDpi > 0 ? deviceDpi : 96));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}
}
