#include "views/editor/InstalledFontFamilies.h"

#include "support/FontFamilyNames.h"

#include <QFontDatabase>
#include <QString>

#include <fontconfig/fontconfig.h>

namespace {

// The file of one installed font, or empty when fontconfig knows none.
QString anyInstalledFontFile()
{
    QString path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern)
        return path;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// Qt offers no call to re-read the system's fonts, but it re-reads them whenever the
// application's own fonts change: adding and removing one installed font does exactly that.
void rereadQtFontDatabase()
{
    const QString file = anyInstalledFontFile();
    if (file.isEmpty())
        return;
    const int id = QFontDatabase::addApplicationFont(file);
    if (id >= 0)
        QFontDatabase::removeApplicationFont(id);
}

}

namespace InstalledFontFamilies {

QStringList current()
{
    // A cheap check of the font folders' times; the reload only runs after a change.
    if (FcConfigUptoDate(nullptr) == FcFalse && FcInitReinitialize() == FcTrue)
        rereadQtFontDatabase();
    return FontFamilyNames::withoutFoundries(QFontDatabase::families());
}

}
