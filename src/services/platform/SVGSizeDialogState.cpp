/*
 * Keeps two size fields in step: the edited side is rounded first, then the other is derived from
 * it through the natural ratio.
 */
#include "services/platform/SVGSizeDialogState.h"

#include <cmath>

namespace {

// NaN fails this comparison and gives 1; std::max(value, 1.0) would let it through.
double atLeastOne(double value) { return value >= 1 ? value : 1; }

QString truncatedInteger(double value)
{
    // Casting NaN, an infinity or a value outside the qint64 range is undefined, so those stop
    // here.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return QStringLiteral("?");
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

}

double SVGSizeDialogState::wholeAtLeastOne(double value) { return atLeastOne(std::round(value)); }

SVGSizeDialogState SVGSizeDialogState::forNaturalSize(double naturalWidth, double naturalHeight)
{
    const double w = wholeAtLeastOne(naturalWidth);
    const double h = wholeAtLeastOne(naturalHeight);
    return SVGSizeDialogState{w, h, w, h};
}

double SVGSizeDialogState::ratio() const { return atLeastOne(naturalWidth) / atLeastOne(naturalHeight); }

void SVGSizeDialogState::setWidth(double newWidth)
{
    width = wholeAtLeastOne(newWidth);
    // With a natural 300 x 200, width 100 gives 100 / 1.5 = 66.67, so height 67.
    height = wholeAtLeastOne(width / ratio());
}

void SVGSizeDialogState::setHeight(double newHeight)
{
    height = wholeAtLeastOne(newHeight);
    width = wholeAtLeastOne(height * ratio());
}

SVGImportSizeResult SVGSizeDialogState::importResult() const
{
    const double w = wholeAtLeastOne(width);
    return SVGImportSizeResult{w, wholeAtLeastOne(w / ratio())};
}

QString SVGSizeDialogState::originalSizeText() const
{
    return truncatedInteger(naturalWidth) + QStringLiteral(" x ") + truncatedInteger(naturalHeight)
        + QStringLiteral(" pixels");
}
