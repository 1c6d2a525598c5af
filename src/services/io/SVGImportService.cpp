/*
 * Turns SVG bytes into a PNG-encoded bitmap. The markup is sanitized before a renderer is built
 * from it, while the original bytes are only searched as text for a size. pastedImage settles that
 * size first, checks it against the canvas limit, asks the user and then draws;
 * rasterizedPastedImage takes its size from the caller. Both end in rasterize, which rounds the
 * sides and does the drawing.
 */
#include "services/io/SVGImportService.h"

#include "models/CanvasLimits.h"
#include "services/io/ImageFileReader.h"
#include "models/png/PngCodec.h"
#include "services/io/SVGMarkupSanitizer.h"
#include "services/platform/SVGSizeDialogService.h"
#include "services/platform/SVGSizeDialogState.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSvgRenderer>

#include <cmath>

namespace SVGImportService {
namespace {

// Text that is not valid UTF-8, such as Latin-1 with a lone 0xE9 byte, gives nothing, and
// naturalSize then returns its fallback.
std::optional<QString> markupText(const QByteArray& data)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    for (const char byte : data) {
        if (static_cast<unsigned char>(byte) > 0x7F)
            return std::nullopt;
    }
    return QString::fromLatin1(data);
}

// Finds the first attribute of this name whose quoted value starts with an unsigned number, and
// reads just that number: width="12.5px" gives 12.5. The name becomes part of the pattern
// unescaped, so it must hold no characters special to regular expressions.
std::optional<double> svgLength(const QString& name, const QString& text)
{
    const QRegularExpression pattern(QStringLiteral("\\b") + name
                                         + QStringLiteral("\\s*=\\s*[\"']\\s*([0-9]*\\.?[0-9]+)"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || !match.hasCaptured(1))
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// viewBox="-5 0 24 16" gives 24 × 16. The first two numbers, the origin, must be present and may
// be negative, but are not used.
std::optional<QSizeF> svgViewBox(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\bviewBox\\s*=\\s*[\"']\\s*([-0-9.]+)[,\\s]+([-0-9.]+)[,\\s]+([0-9]*\\.?[0-9]+)[,\\s]+([0-9]*\\.?[0-9]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || match.lastCapturedIndex() < 4)
        return std::nullopt;
    bool widthOK = false;
    bool heightOK = false;
    const double width = match.captured(3).toDouble(&widthOK);
    const double height = match.captured(4).toDouble(&heightOK);
    if (!widthOK || !heightOK)
        return std::nullopt;
    return QSizeF(width, height);
}

// NaN fails the comparison, and infinity fails isfinite.
bool isPositive(double value) { return value > 0 && std::isfinite(value); }

std::optional<PastedImage> rasterize(QSvgRenderer& renderer, double width, double height)
{
    if (!renderer.isValid())
        return std::nullopt;
    // Rounding comes before the limit check, so the limit is applied to the pixels really
    // allocated: 99.5 counts as 100, and 0.2 as 1.
    const double w = SVGSizeDialogState::wholeAtLeastOne(width);
    const double h = SVGSizeDialogState::wholeAtLeastOne(height);
    if (!CanvasLimits::accepts(w, h))
        return std::nullopt;
    QImage canvas(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    // A new QImage holds uninitialized pixels; without this, the areas the drawing leaves bare
    // would show them.
    canvas.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the canvas is encoded.
        QPainter painter(&canvas);
        // The whole document, stretched to exactly w × h: keeping the aspect ratio is the
        // size dialog's business.
        renderer.render(&painter, QRectF(0, 0, w, h));
    }
    const std::optional<PngData> png = PngCodec::encode(canvas);
    if (!png)
        return std::nullopt;
    return PastedImage{*png, w, h, std::nullopt, std::nullopt};
}

}

// Width and height count only as a pair. With width="0" height="50" viewBox="0 0 24 16" the result
// is 24 × 16, and so it is when the height is absent.
QSizeF naturalSize(const QByteArray& svgData, QSizeF fallback)
{
    const std::optional<QString> text = markupText(svgData);
    if (!text)
        return fallback;
    if (const std::optional<double> width = svgLength(QStringLiteral("width"), *text)) {
        if (const std::optional<double> height = svgLength(QStringLiteral("height"), *text)) {
            if (*width > 0 && *height > 0)
                return QSizeF(*width, *height);
        }
    }
    if (const std::optional<QSizeF> viewBox = svgViewBox(*text)) {
        if (viewBox->width() > 0 && viewBox->height() > 0)
            return *viewBox;
    }
    return fallback;
}

std::optional<PastedImage> rasterizedPastedImage(const QByteArray& svgData, double width, double height)
{
    const std::optional<QByteArray> markup = SVGMarkupSanitizer::sanitized(svgData);
    if (!markup)
        return std::nullopt;
    QSvgRenderer renderer(*markup);
    // An invalid renderer needs no check here, since rasterize returns nothing for it.
    return rasterize(renderer, width, height);
}

Result<std::optional<PastedImage>> pastedImage(const QByteArray& svgData, UserQuestions& questions)
{
    const std::optional<QByteArray> markup = SVGMarkupSanitizer::sanitized(svgData);
    if (!markup)
        return Failure{ImageFileReader::unreadableDescription()};
    QSvgRenderer renderer(*markup);
    // Checked before the dialog, so the user is not asked for the size of an image that cannot be
    // drawn.
    if (!renderer.isValid())
        return Failure{ImageFileReader::unreadableDescription()};
    // The renderer's own default size serves only when the text states no positive size.
    const QSizeF natural = naturalSize(svgData, QSizeF(renderer.defaultSize()));
    if (!isPositive(natural.width()) || !isPositive(natural.height()))
        return Failure{QStringLiteral("The SVG image has no size.")};
    // A natural size past the limit would be proposed as the raster size; refuse it here,
    // before any dialog or bitmap.
    if (const std::optional<QString> refusal = CanvasLimits::refusal(natural.width(), natural.height()))
        return Failure{*refusal};
    const std::optional<SVGImportSizeResult> chosen =
        SVGSizeDialogService::request(questions, natural.width(), natural.height());
    // Cancelling is a success that holds no image, which lets the caller tell it from a Failure.
    if (!chosen)
        return std::optional<PastedImage>();
    // The chosen size may differ from the natural one, so it is checked again. Rasterize would
    // refuse it too, but without the limit's own description.
    if (const std::optional<QString> refusal = CanvasLimits::refusal(chosen->width, chosen->height))
        return Failure{*refusal};
    std::optional<PastedImage> image = rasterize(renderer, chosen->width, chosen->height);
    // The message gives the rounded sides, the ones the drawing was tried at: a chosen 99.6 is
    // reported as 100.
    if (!image)
        return Failure{QStringLiteral("The SVG image could not be drawn at %1 × %2 pixels.")
                           .arg(SVGSizeDialogState::wholeAtLeastOne(chosen->width))
                           .arg(SVGSizeDialogState::wholeAtLeastOne(chosen->height))};
    return image;
}

}
