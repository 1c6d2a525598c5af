/*
 * Maps each accent to a fixed opaque colour that does not follow the palette, so callers set any
 * transparency on their own copy.
 */
#include "views/plugins/PluginAccentColor.h"

QColor accentColor(SablecrestPluginAccent accent)
{
    switch (accent) {
    case SablecrestPluginAccent::amber: return QColor::fromRgbF(0.88f, 0.55f, 0.10f);
    case SablecrestPluginAccent::blue: return QColor::fromRgbF(0.16f, 0.48f, 0.90f);
    case SablecrestPluginAccent::coral: return QColor::fromRgbF(0.91f, 0.31f, 0.24f);
    case SablecrestPluginAccent::graphite: return QColor::fromRgbF(0.34f, 0.36f, 0.40f);
    case SablecrestPluginAccent::mint: return QColor::fromRgbF(0.10f, 0.63f, 0.48f);
    case SablecrestPluginAccent::violet: return QColor::fromRgbF(0.52f, 0.35f, 0.84f);
    }
    // Reached only by a value that matches none of the cases above.
    return Qt::black;
}
