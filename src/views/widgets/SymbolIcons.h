#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>
#include <vector>

// The program names its icons by system symbol name ("arrow.uturn.backward", "paintbrush").
// This table maps every such name to a monochrome icon of the Breeze theme; the build copies
// the SVGs it names into the resources under ":/symbols/". Icons are recoloured when drawn,
// so they follow the palette (light or dark) instead of Breeze's fixed grey.
namespace SymbolIcons {

struct Entry {
    const char* symbolName;
    // Path under the Breeze theme folder, without ".svg" (e.g. "actions/22/edit-undo").
    // The build reads these strings out of SymbolIcons.cpp: keep each one a plain literal.
    const char* breezeIcon;
    // Breeze has no diagonal arrows: those are its straight arrows turned, in degrees clockwise.
    int rotationDegrees = 0;
};

const std::vector<Entry>& table();
std::optional<Entry> entry(const QString& symbolName);
// ":/symbols/<breezeIcon>.svg", or empty for a name the table does not know.
QString resourcePath(const QString& symbolName);

// Drawn in the application palette's text colour of the moment it is drawn (the highlighted
// text colour for the selected mode, the disabled text colour for the disabled mode).
// A name the table does not know gives a null icon.
QIcon icon(const QString& symbolName);
// Drawn in one fixed colour in every mode (the accent-coloured symbols of the panels).
QIcon icon(const QString& symbolName, const QColor& colour);

}
