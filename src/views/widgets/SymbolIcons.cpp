/*
 * Turns a symbol name into a themed icon by way of one fixed table. The first lookup builds a hash
 * from the table, and resourcePath and both icon functions go through that lookup, so they agree
 * on which names exist. An icon holds an engine made from the resource path, the entry's rotation
 * and an optional colour. An unknown name is no error here: it comes back as an empty optional, an
 * empty path or a null icon.
 */
#include "views/widgets/SymbolIcons.h"

#include "views/widgets/TintedSymbolIconEngine.h"

#include <QHash>

namespace SymbolIcons {

// Returns a reference to a list built on the first call and kept until the program ends, so
// callers may hold on to it. The entries point at string literals, which is why copies of an Entry
// stay valid too.
const std::vector<Entry>& table()
{
    // Rows without a third value keep the default rotation of 0. The turned rows start from a
    // straight arrow: the down arrow turned 45 degrees clockwise points down and left, and turned
    // -45 it points down and right. Several names may share one drawing, as "paintpalette" and
    // "paintpalette.fill" do, so the mapping cannot be reversed to find a symbol name from an
    // icon. The folder is part of the path and differs between rows, since some drawings come from
    // "actions/16".
    static const std::vector<Entry> entries = {
        {"arrow.clockwise", "actions/22/view-refresh"},
        {"arrow.down", "actions/22/arrow-down"},
        {"arrow.down.circle.fill", "actions/22/download"},
        {"arrow.down.left", "actions/22/arrow-down", 45},
        {"arrow.down.right", "actions/22/arrow-down", -45},
        {"arrow.down.to.line", "actions/22/align-vertical-bottom"},
        {"arrow.left", "actions/22/arrow-left"},
        {"arrow.left.and.right", "actions/22/transform-move-horizontal"},
        {"arrow.left.and.right.righttriangle.left.righttriangle.right", "actions/22/object-flip-horizontal"},
        {"arrow.left.arrow.right", "actions/22/exchange-positions"},
        {"arrow.left.to.line", "actions/22/align-horizontal-left"},
        {"arrow.right", "actions/22/arrow-right"},
        {"arrow.right.to.line", "actions/22/align-horizontal-right"},
        {"arrow.triangle.2.circlepath", "actions/22/exchange-positions-clockwise"},
        {"arrow.up", "actions/22/arrow-up"},
        {"arrow.up.and.down", "actions/22/transform-move-vertical"},
        {"arrow.up.and.down.and.arrow.left.and.right", "actions/22/transform-move"},
        {"arrow.up.and.down.righttriangle.up.righttriangle.down", "actions/22/object-flip-vertical"},
        {"arrow.up.arrow.down", "actions/22/view-sort"},
        {"arrow.up.left", "actions/22/arrow-up", -45},
        {"arrow.up.left.and.arrow.down.right", "actions/22/transform-scale"},
        {"arrow.up.right", "actions/22/arrow-up", 45},
        {"arrow.up.to.line", "actions/22/align-vertical-top"},
        {"arrow.uturn.backward", "actions/22/edit-undo"},
        {"arrow.uturn.forward", "actions/22/edit-redo"},
        {"bubble.left.and.bubble.right", "actions/22/view-conversation-balloon"},
        {"bubble.left.and.bubble.right.fill", "actions/22/view-conversation-balloon"},
        {"capsule", "actions/22/draw-rectangle-rounded"},
        {"checkmark.circle", "actions/22/dialog-ok-apply"},
        {"checkmark.circle.fill", "actions/22/dialog-ok"},
        {"chevron.left", "actions/22/go-previous"},
        {"chevron.right", "actions/22/go-next"},
        {"circle", "actions/22/draw-circle"},
        {"circle.dashed", "actions/22/tool_elliptical_selection"},
        {"circle.dotted", "actions/22/tool_elliptical_selection"},
        {"circle.lefthalf.filled", "actions/22/contrast"},
        {"clipboard", "actions/22/edit-paste"},
        {"clock", "actions/22/clock"},
        {"clock.arrow.circlepath", "actions/22/view-history"},
        {"crop", "actions/22/transform-crop"},
        {"cursorarrow", "actions/22/tool-pointer"},
        {"cursorarrow.motionlines", "actions/22/transform-move"},
        {"diamond", "actions/22/draw-polygon"},
        {"doc.badge.plus", "actions/22/document-new"},
        {"doc.on.clipboard", "actions/22/special_paste"},
        {"doc.on.doc", "actions/22/edit-copy"},
        {"doc.richtext", "actions/22/x-shape-image"},
        {"drop.fill", "actions/22/color-fill"},
        {"ellipsis.circle", "actions/22/overflow-menu"},
        {"eraser", "actions/22/draw-eraser"},
        {"eraser.line.dashed", "actions/22/tool_color_eraser"},
        {"eye", "actions/22/view-visible"},
        {"eye.slash", "actions/22/view-hidden"},
        {"eyedropper", "actions/22/color-picker"},
        {"folder", "actions/22/document-open-folder"},
        {"folder.badge.plus", "actions/22/document-open"},
        {"gearshape", "actions/22/configure"},
        {"grid", "actions/22/view-grid"},
        {"grid.circle.fill", "actions/22/grid-rectangular"},
        {"hand.draw", "actions/22/hand"},
        {"hand.raised", "actions/16/view-private"},
        {"info.circle", "actions/22/help-about"},
        {"largecircle.fill.circle", "actions/22/draw-donut"},
        {"lasso", "actions/22/edit-select-lasso"},
        {"line.diagonal", "actions/22/draw-line"},
        {"lock.fill", "actions/22/lock"},
        {"magnifyingglass", "actions/22/edit-find"},
        {"minus.square", "actions/22/list-remove"},
        {"paintbrush", "actions/22/draw-brush"},
        {"paintpalette", "actions/22/draw-watercolor"},
        {"paintpalette.fill", "actions/22/draw-watercolor"},
        {"pencil", "actions/22/draw-freehand"},
        {"photo", "actions/22/photo"},
        {"photo.badge.plus", "actions/22/insert-image"},
        {"plus", "actions/22/list-add"},
        {"plus.square", "actions/16/layer-new"},
        {"rectangle", "actions/22/draw-rectangle"},
        {"rectangle.expand.vertical", "actions/22/transform-crop-and-resize"},
        {"rectangle.on.rectangle", "actions/22/edit-clone"},
        {"rotate.3d", "actions/22/transform-rotate"},
        {"scissors", "actions/22/edit-cut"},
        {"scribble.variable", "actions/22/draw-calligraphic"},
        {"selection.pin.in.out", "actions/22/select-rectangular"},
        {"shippingbox", "actions/22/package"},
        {"skew", "actions/22/transform-shear-right"},
        {"slider.horizontal.3", "actions/22/view-media-equalizer"},
        {"smallcircle.filled.circle", "actions/22/align-horizontal-center"},
        {"sparkles", "actions/22/draw-star"},
        {"square", "actions/22/format-stroke-color"},
        {"square.3.layers.3d", "actions/16/dialog-layers"},
        {"square.and.arrow.down", "actions/22/document-save"},
        {"square.fill", "actions/22/format-fill-color"},
        {"square.fill.on.square", "actions/22/color-fill"},
        {"square.fill.on.square.fill", "actions/22/color-gradient"},
        {"square.grid.2x2", "actions/22/view-list-icons"},
        {"square.grid.3x3", "actions/22/kdenlive-align-none"},
        {"square.grid.3x3.fill", "actions/22/zoom-pixels"},
        {"square.on.circle", "actions/22/shapes"},
        {"square.on.square", "actions/22/draw-square-inverted-corners"},
        {"square.stack.3d.down.right", "actions/16/layer-lower"},
        {"sun.max.fill", "actions/22/brightness-high"},
        {"text.aligncenter", "actions/22/format-justify-center"},
        {"text.alignleft", "actions/22/format-justify-left"},
        {"text.alignright", "actions/22/format-justify-right"},
        {"textformat", "actions/22/draw-text"},
        {"trash", "actions/22/edit-delete"},
        {"triangle", "actions/22/draw-triangle"},
        {"viewfinder", "actions/22/sharpenimage"},
        {"wand.and.sparkles", "actions/22/tools-wizard"},
        {"wand.and.stars", "actions/22/tools-wizard"},
        {"xmark", "actions/22/dialog-close"},
        {"xmark.square", "actions/22/edit-select-none"},
    };
    return entries;
}

// Looks the name up exactly, with case and dots counting, and returns a copy of the row.
std::optional<Entry> entry(const QString& symbolName)
{
    // Built once from the whole table, so later calls cost one hash lookup instead of a walk
    // through the rows. It is not refreshed afterwards, which is fine while the table is constant.
    static const QHash<QString, Entry> byName = [] {
        QHash<QString, Entry> map;
        // The symbol name must be unique in the table: insert replaces an earlier row with the
        // same key, so the last duplicate would win without notice.
        for (const Entry& e : table())
            map.insert(QString::fromLatin1(e.symbolName), e);
        return map;
    }();
    const auto found = byName.constFind(symbolName);
    // Checked before the iterator is read, because the end iterator refers to no entry.
    if (found == byName.constEnd())
        return std::nullopt;
    return *found;
}

QString resourcePath(const QString& symbolName)
{
    const std::optional<Entry> found = entry(symbolName);
    if (!found)
        return {};
    // "trash" becomes ":/symbols/actions/22/edit-delete.svg". The rotation is not part of the
    // path, so "arrow.up" and "arrow.up.right" share one file.
    return QStringLiteral(":/symbols/%1.svg").arg(QString::fromLatin1(found->breezeIcon));
}

QIcon icon(const QString& symbolName)
{
    const std::optional<Entry> found = entry(symbolName);
    // Stops before an engine is made for an empty path, so callers can test the result with
    // isNull().
    if (!found)
        return {};
    // QIcon takes ownership of the engine, so nothing here deletes it. The empty colour leaves the
    // choice to the engine at drawing time, which lets the icon follow a palette change.
    return QIcon(new TintedSymbolIconEngine(resourcePath(symbolName), found->rotationDegrees, std::nullopt));
}

QIcon icon(const QString& symbolName, const QColor& colour)
{
    const std::optional<Entry> found = entry(symbolName);
    if (!found)
        return {};
    // Differs from the other overload only in handing the engine a colour, which then stays the
    // same whatever the palette or mode.
    return QIcon(new TintedSymbolIconEngine(resourcePath(symbolName), found->rotationDegrees, colour));
}

}
