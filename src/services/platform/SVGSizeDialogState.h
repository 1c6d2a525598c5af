#pragma once

#include "models/DialogValues.h"

#include <QString>

// The values of the "Import SVG" size dialog and how its two linked fields move each
// other: the natural aspect ratio is always kept, and every size is a whole number of at
// least one pixel.
struct SVGSizeDialogState {
    double naturalWidth = 1;
    double naturalHeight = 1;
    double width = 1;
    double height = 1;

    friend bool operator==(const SVGSizeDialogState&, const SVGSizeDialogState&) = default;

    // The dialog as it opens for a natural size: each side rounded, halves away from zero,
    // and at least 1, proposed as the chosen size too.
    static SVGSizeDialogState forNaturalSize(double naturalWidth, double naturalHeight);

    // max(naturalWidth, 1) / max(naturalHeight, 1).
    double ratio() const;

    // The width field changed: it is made whole and the height follows from it.
    void setWidth(double newWidth);
    // The height field changed: it is made whole and the width follows from it.
    void setHeight(double newHeight);

    // What Import answers: the width made whole, the height always derived from it.
    SVGImportSizeResult importResult() const;

    // The Original row: "<w> x <h> pixels", natural sides with the fraction dropped.
    QString originalSizeText() const;

    // Rounded to the nearest whole number, halves away from zero, and at least 1; a value
    // that is not a number gives 1.
    static double wholeAtLeastOne(double value);
};
