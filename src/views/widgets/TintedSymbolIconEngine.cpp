/*
 * Turns an SVG file into tinted images for QIcon. Painting and pixmap requests both work out a
 * colour for the icon mode, convert the asked size to device pixels and look the image up in one
 * process-wide table, drawing the SVG only on a miss. The colour is part of the table's key, so a
 * palette change never brings back an image in the old tint.
 */
#include "views/widgets/TintedSymbolIconEngine.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <utility>

TintedSymbolIconEngine::TintedSymbolIconEngine(QString svgPath, int rotationDegrees, std::optional<QColor> fixedColour)
    : svgPath_(std::move(svgPath))
    , rotationDegrees_(rotationDegrees)
    , fixedColour_(std::move(fixedColour))
{
}

QColor TintedSymbolIconEngine::colourFor(QIcon::Mode mode) const
{
    const QPalette palette = QGuiApplication::palette();
    // Tested before the fixed colour, so a disabled icon looks disabled even when it has one; the
    // fixed colour in turn wins over Selected.
    if (mode == QIcon::Disabled)
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    if (fixedColour_)
        return *fixedColour_;
    if (mode == QIcon::Selected)
        return palette.color(QPalette::HighlightedText);
    return palette.color(QPalette::WindowText);
}

QImage TintedSymbolIconEngine::render(const QSize& pixelSize, const QColor& colour) const
{
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so this comes before the early return, which gives a
    // blank image for an SVG that cannot be read.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svgPath_);
    if (!renderer.isValid() || pixelSize.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keep the symbol's aspect ratio, centred in the square it is given.
    QSizeF drawn = renderer.defaultSize().isEmpty() ? QSizeF(pixelSize) : QSizeF(renderer.defaultSize());
    drawn.scale(QSizeF(pixelSize), Qt::KeepAspectRatio);
    const QPointF centre(pixelSize.width() / 2.0, pixelSize.height() / 2.0);
    // With the origin at the centre the symbol turns in place: one of 24 × 12 in 32 × 32 pixels is
    // drawn 32 × 16 from (-16, -8).
    painter.translate(centre);
    painter.rotate(rotationDegrees_);
    renderer.render(&painter, QRectF(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()));
    // Without this the fill would be shifted and turned too, and miss part of the image.
    painter.resetTransform();
    // Every drawn pixel takes the tint; its coverage stays.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

QImage TintedSymbolIconEngine::rendered(const QSize& pixelSize, const QColor& colour) const
{
    // A few hundred small images at most: the symbols times the sizes and colours they take.
    constexpr qsizetype kept = 1024;
    static QMutex mutex;
    static QHash<QString, QImage> images;
    const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                            .arg(svgPath_)
                            .arg(rotationDegrees_)
                            .arg(pixelSize.width())
                            .arg(pixelSize.height())
                            .arg(colour.rgba(), 8, 16, QLatin1Char('0'));
    {
        // Held only for the look-up, so drawing blocks no other thread. Two threads that miss the
        // same key both draw it, and the later insert replaces an equal image.
        const QMutexLocker lock(&mutex);
        const auto found = images.constFind(key);
        if (found != images.constEnd())
            return *found;
    }
    const QImage image = render(pixelSize, colour);
    const QMutexLocker lock(&mutex);
    // A full table is emptied whole; images already handed out stay valid, since QImage counts
    // references to its data.
    if (images.size() >= kept)
        images.clear();
    images.insert(key, image);
    return image;
}

void TintedSymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage image = rendered((QSizeF(rect.size()) * scale).toSize(), colourFor(mode));
    painter->drawImage(QRectF(rect), image);
}

QPixmap TintedSymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap TintedSymbolIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    QPixmap pixmap = QPixmap::fromImage(rendered((QSizeF(size) * scale).toSize(), colourFor(mode)));
    // At scale 2, 32 pixels then count as 16 logical ones.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QIconEngine* TintedSymbolIconEngine::clone() const { return new TintedSymbolIconEngine(*this); }

QString TintedSymbolIconEngine::key() const { return QStringLiteral("TintedSymbolIconEngine"); }

// Only existence is checked: a file that is no valid SVG is not null, yet draws blank.
bool TintedSymbolIconEngine::isNull() { return !QFile::exists(svgPath_); }
