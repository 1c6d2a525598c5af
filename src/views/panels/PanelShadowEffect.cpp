#include "views/panels/PanelShadowEffect.h"

#include "views/panels/PanelChrome.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstdint>

namespace {

// Qt's blur for shadows: an exponential filter run forwards and then backwards along every row
// and every column, on the alpha channel only, in fixed point; a pixel `radius` away from a
// solid one keeps 2/255 of it.
void blurAlpha(QImage& image, double radius)
{
    constexpr int factorBits = 12;
    constexpr int levelBits = 10;
    const auto factor = std::int32_t(std::lround((1 << factorBits) * (1 - std::pow(2.0 / 255, 1 / radius))));
    const auto pass = [factor](std::uint8_t* first, int count, std::ptrdiff_t stride) {
        std::int32_t level = 0;
        const auto step = [&](std::uint8_t* p) {
            level += (factor * ((std::int32_t(*p) << levelBits) - level)) >> factorBits;
            *p = std::uint8_t(level >> levelBits);
        };
        for (int i = 0; i < count; ++i)
            step(first + i * stride);
        for (int i = count - 2; i >= 0; --i)
            step(first + i * stride);
    };
    // The alpha byte of each ARGB32 pixel, in memory order on this machine.
    const int alphaOffset = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    const std::ptrdiff_t stride = image.bytesPerLine();
    for (int y = 0; y < image.height(); ++y)
        pass(image.scanLine(y) + alphaOffset, image.width(), 4);
    for (int x = 0; x < image.width(); ++x)
        pass(image.bits() + std::ptrdiff_t(x) * 4 + alphaOffset, image.height(), stride);
}

}

PanelShadowEffect::PanelShadowEffect(double blurRadius, QPointF offset, QColor colour, QObject* parent)
    : QGraphicsEffect(parent)
    , blurRadius_(blurRadius)
    , offset_(offset)
    , colour_(colour)
{
}

QRectF PanelShadowEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.united(rect.translated(offset_).adjusted(-blurRadius_, -blurRadius_, blurRadius_, blurRadius_));
}

void PanelShadowEffect::draw(QPainter* painter)
{
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const double scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (shadow_.isNull() || shadowSize_ != source.size().toSize() || shadowScale_ != scale)
        makeShadow(source.size().toSize(), scale);
    const QPointF shadowAt = source.topLeft() + offset_ - QPointF(blurRadius_, blurRadius_);
    const QRectF shadowArea(shadowAt, QSizeF(shadow_.size()) / shadow_.devicePixelRatio());
    PanelChrome::paintInBands(*painter, shadowArea.toAlignedRect(), [&] { painter->drawImage(shadowAt, shadow_); });
    drawPicture(painter);
}

void PanelShadowEffect::drawPicture(QPainter* painter)
{
    // A picture of the panel, as Qt's own effects draw, rather than drawing it straight on
    // `painter`: that way every child is painted, even one that shows an effect of its own (the
    // fading column of the colour panel), which Qt would paint with a second painter on the
    // device `painter` holds, a begin that fails.
    const QPaintDevice* device = painter->device();
    const QSize deviceSize = device ? QSize(device->width(), device->height()) : QSize();
    const double deviceScale = device ? device->devicePixelRatioF() : 1.0;
    const bool current = !picture_.isNull() && !picture_.isDetached() && pictureDevice_ == device
        && pictureDeviceSize_ == deviceSize && pictureDeviceScale_ == deviceScale
        && pictureTransform_ == painter->worldTransform();
    if (!current) {
        picture_ = QPixmap();
        pictureDevice_ = device;
        pictureDeviceSize_ = deviceSize;
        pictureDeviceScale_ = deviceScale;
        pictureTransform_ = painter->worldTransform();
        picture_ = sourcePixmap(Qt::DeviceCoordinates, &pictureOffset_, QGraphicsEffect::NoPad);
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    const QRect pictureArea(pictureOffset_, (QSizeF(picture_.size()) / picture_.devicePixelRatio()).toSize());
    PanelChrome::paintInBands(*painter, pictureArea, [&] { painter->drawPixmap(pictureOffset_, picture_); });
    painter->restore();
}

void PanelShadowEffect::makeShadow(const QSize& size, double scale)
{
    shadowSize_ = size;
    shadowScale_ = scale;
    const QSizeF padded = QSizeF(size) + QSizeF(2 * blurRadius_, 2 * blurRadius_);
    shadow_ = QImage((padded * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    shadow_.setDevicePixelRatio(scale);
    shadow_.fill(Qt::transparent);
    // The panel's coverage as it paints now: its rounded, translucent background and what lies
    // on it. Later changes of what it shows lie inside the panel, over its own shadow.
    QPoint origin;
    const QPixmap panel = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    const QRect whole(QPoint(0, 0), padded.toSize());
    QPainter painter(&shadow_);
    PanelChrome::paintInBands(painter, whole, [&] {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(QPointF(blurRadius_, blurRadius_), panel);
    });
    painter.end();
    // In device pixels, as Qt's effect blurs.
    blurAlpha(shadow_, blurRadius_);
    painter.begin(&shadow_);
    PanelChrome::paintInBands(painter, whole, [&] {
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), padded), colour_);
    });
}
