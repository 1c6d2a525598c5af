/*
 * Renders icons by symbol name and inspects the pixels. Each listed name must lead to an existing,
 * valid SVG and to an icon that shows ink in the requested tint, while unknown names must give
 * nothing. Two further tests look at the direction of a turned arrow and at icons made without a
 * tint, which take the palette's text colour at the time they are drawn.
 */
#include "views/widgets/SymbolIcons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QImage>
#include <QSvgRenderer>

namespace {

// Every symbol name the program's texts use: tools, history entries, command bar, panels,
// dialogs, welcome window, guide, settings, plugin library and online dialogs.
const char* const usedSymbolNames[] = {
    "arrow.clockwise", "arrow.down", "arrow.down.circle.fill", "arrow.down.left", "arrow.down.right",
    "arrow.down.to.line", "arrow.left", "arrow.left.and.right",
    "arrow.left.and.right.righttriangle.left.righttriangle.right", "arrow.left.arrow.right", "arrow.left.to.line",
    "arrow.right", "arrow.right.to.line", "arrow.triangle.2.circlepath", "arrow.up", "arrow.up.and.down",
    "arrow.up.and.down.and.arrow.left.and.right", "arrow.up.and.down.righttriangle.up.righttriangle.down",
    "arrow.up.arrow.down", "arrow.up.left", "arrow.up.left.and.arrow.down.right", "arrow.up.right",
    "arrow.up.to.line", "arrow.uturn.backward", "arrow.uturn.forward", "bubble.left.and.bubble.right",
    "bubble.left.and.bubble.right.fill", "capsule", "checkmark.circle", "checkmark.circle.fill", "chevron.right",
    "circle", "circle.dashed", "circle.dotted", "circle.lefthalf.filled", "clipboard", "clock",
    "clock.arrow.circlepath", "crop", "cursorarrow", "cursorarrow.motionlines", "diamond", "doc.badge.plus",
    "doc.on.clipboard", "doc.on.doc", "doc.richtext", "drop.fill", "ellipsis.circle", "eraser",
    "eraser.line.dashed", "eye", "eye.slash", "eyedropper", "folder", "folder.badge.plus", "gearshape", "grid",
    "grid.circle.fill", "hand.draw", "hand.raised", "info.circle", "largecircle.fill.circle", "lasso",
    "line.diagonal", "lock.fill", "magnifyingglass", "minus.square", "paintbrush", "paintpalette",
    "paintpalette.fill", "pencil", "photo", "photo.badge.plus", "plus", "plus.square", "rectangle",
    "rectangle.expand.vertical", "rectangle.on.rectangle", "rotate.3d", "scissors", "scribble.variable",
    "selection.pin.in.out", "shippingbox", "skew", "slider.horizontal.3", "smallcircle.filled.circle", "sparkles",
    "square", "square.3.layers.3d", "square.and.arrow.down", "square.fill", "square.fill.on.square",
    "square.fill.on.square.fill", "square.grid.2x2", "square.grid.3x3", "square.grid.3x3.fill", "square.on.circle",
    "square.on.square", "square.stack.3d.down.right", "sun.max.fill", "text.aligncenter", "text.alignleft",
    "text.alignright", "textformat", "trash", "triangle", "viewfinder", "wand.and.sparkles", "wand.and.stars",
    "xmark", "xmark.square",
};

// Pixels of strong coverage must all carry the tint; answers how many there are.
int inkedPixelsOfColour(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Soft edges are left out because their colour is imprecise. Pixmaps usually store
            // colour multiplied by alpha in 8 bits, so at an alpha of 20 one stored step is about
            // 13 of 255 after dividing back, but at 200 it is about 1.3, well within the tolerance
            // of 3.
            if (qAlpha(pixel) < 200)
                continue;
            // These have to be EXPECT checks: the ASSERT forms return without a value and do not
            // compile in a function that returns one.
            EXPECT_NEAR(qRed(pixel), qRed(colour), 3) << "at " << x << "," << y;
            EXPECT_NEAR(qGreen(pixel), qGreen(colour), 3) << "at " << x << "," << y;
            EXPECT_NEAR(qBlue(pixel), qBlue(colour), 3) << "at " << x << "," << y;
            ++count;
        }
    // Callers must check that this is above zero, since an empty picture passes each colour check
    // above.
    return count;
}

TEST(SymbolIconsTest, EveryUsedNameLoadsAnIconDrawnInTheTint)
{
    const QColor tint(200, 30, 60);
    for (const char* name : usedSymbolNames) {
        SCOPED_TRACE(name);
        const QString path = SymbolIcons::resourcePath(QString::fromLatin1(name));
        // A failed ASSERT ends the whole test, so names after the first missing one are not tried.
        // The trace above tells which name it was.
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        // A file can exist and still not parse as SVG, so it is loaded on its own as well.
        QSvgRenderer renderer(path);
        EXPECT_TRUE(renderer.isValid());
        const QIcon icon = SymbolIcons::icon(QString::fromLatin1(name), tint);
        ASSERT_FALSE(icon.isNull());
        // Twice Breeze's 22-pixel grid, so its one-pixel lines come out fully covered.
        const QImage image = icon.pixmap(44, 44).toImage().convertToFormat(QImage::Format_ARGB32);
        // A pixmap of another size would put the lines off the whole pixels, and thin ones might
        // then never reach the coverage that counts as ink.
        ASSERT_EQ(image.size(), QSize(44, 44));
        EXPECT_GT(inkedPixelsOfColour(image, tint.rgb()), 0);
    }
}

TEST(SymbolIconsTest, UnknownNamesGiveNoIcon)
{
    EXPECT_TRUE(SymbolIcons::icon(QStringLiteral("no.such.symbol")).isNull());
    // The name begins with the known "paintbrush", so this shows that a known beginning is not
    // enough for a match.
    EXPECT_TRUE(SymbolIcons::resourcePath(QStringLiteral("paintbrush.fill.nothing")).isEmpty());
    EXPECT_TRUE(SymbolIcons::resourcePath(QString()).isEmpty());
}

TEST(SymbolIconsTest, DiagonalArrowsAreStraightArrowsTurned)
{
    // The up-left arrow's picture is the up arrow's turned a quarter of the way to the left:
    // its ink lies mostly in the upper-left half of the square.
    const QImage image = SymbolIcons::icon(QStringLiteral("arrow.up.left"), Qt::black)
                             .pixmap(64, 64)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    // The square is split along the diagonal where x + y is 63. Pixels on the diagonal itself,
    // such as (0, 63), count as lower right, which makes the check slightly harder to pass.
    int upperLeft = 0;
    int lowerRight = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                (x + y < 63 ? upperLeft : lowerRight)++;
    EXPECT_GT(upperLeft, lowerRight);
}

}

namespace {

TEST(SymbolIconsTest, PaletteTintIsReadWhenDrawn)
{
    const QPalette original = QGuiApplication::palette();
    // Made without a tint and before the palette changes. An icon that fixed its colour here would
    // show the old one below and fail.
    const QIcon icon = SymbolIcons::icon(QStringLiteral("paintbrush"));
    QPalette changed = original;
    changed.setColor(QPalette::WindowText, QColor(10, 200, 20));
    QGuiApplication::setPalette(changed);
    // The pixmap must be asked for while the changed palette is still set, as this is the moment
    // the colour is read.
    const QImage image = icon.pixmap(44, 44).toImage().convertToFormat(QImage::Format_ARGB32);
    // The palette belongs to the whole application, so it is put back at once for the tests that
    // follow. The image already holds its pixels and does not change with it.
    QGuiApplication::setPalette(original);
    EXPECT_GT(inkedPixelsOfColour(image, QColor(10, 200, 20).rgb()), 0);
}

}
