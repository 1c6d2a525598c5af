/*
 * Builds the fixed list of built-in plugins once and hands out one shared, read-only copy of it. A
 * private helper turns the plain literals of each entry into a full record and fills in the author
 * and version, which are the same for all six. Callers get a reference to the list, and the order
 * of its entries is the order they see.
 */
#include "models/PluginCatalog.h"

namespace {

// Arguments come in the record's field order, less author and version. The first four are all
// plain text, so swapping two of them still compiles and puts the words in the wrong field.
SablecrestPlugin entry(const char* id, const char* title, const char* tagline, const char* details,
                       SablecrestPluginCategory category, const char* symbolName, SablecrestPluginAccent accent,
                       SablecrestPluginEffect effect, bool isFeatured)
{
    // Positional initialisation: the values must follow the declaration order of
    // SablecrestPlugin's fields, with author and version between details and category.
    return SablecrestPlugin{QString::fromUtf8(id),
                            QString::fromUtf8(title),
                            QString::fromUtf8(tagline),
                            QString::fromUtf8(details),
                            QStringLiteral("Sablecrest Studio"),
                            QStringLiteral("1.0.0"),
                            category,
                            QString::fromUtf8(symbolName),
                            accent,
                            effect,
                            isFeatured};
}

}

const std::vector<SablecrestPlugin>& PluginCatalog::builtIn()
{
    using C = SablecrestPluginCategory;
    using A = SablecrestPluginAccent;
    using E = SablecrestPluginEffect;
    // A local static is built on the first call, even when threads race for it, and lives until
    // the program exits, so the returned reference stays valid.
    static const std::vector<SablecrestPlugin> catalog{
        entry("studio.sablecrest.ink-press", "Ink Press", "Turn a layer into bold, printed linework.",
              "A graphic comic treatment with crisp shadows and expressive ink texture.", C::stylize,
              "scribble.variable", A::coral, E::comicInk, true),
        entry("studio.sablecrest.color-lift", "Color Lift", "Bring restrained color back to life.",
              "Raises muted colors while keeping skin tones and already-saturated areas controlled.", C::color,
              "paintpalette.fill", A::blue, E::colorLift, false),
        entry("studio.sablecrest.monoform", "Monoform", "A dimensional black-and-white finish.",
              "Builds rich monochrome contrast without reducing the image to a flat grayscale conversion.",
              C::color, "circle.lefthalf.filled", A::graphite, E::monochrome, false),
        entry("studio.sablecrest.pixel-poster", "Pixel Poster", "Reduce color into confident graphic bands.",
              "Posterizes the active layer into a compact palette for punchy artwork and references.", C::stylize,
              "square.grid.3x3.fill", A::violet, E::posterize, false),
        entry("studio.sablecrest.crisp-edge", "Crisp Edge", "Recover definition without harsh halos.",
              "Adds a measured luminance sharpen pass to screenshots, scans, and soft exports.", C::detail,
              "viewfinder", A::mint, E::sharpen, false),
        entry("studio.sablecrest.soft-light", "Soft Light", "Add a quiet glow to bright detail.",
              "Blooms highlights with a compact radius for atmospheric type, lights, and illustration.", C::detail,
              "sun.max.fill", A::amber, E::bloom, false),
    };
    return catalog;
}
