#pragma once

#include <QStringList>

namespace FontFamilyNames {

// Qt names a family that several foundries provide once per foundry, "Nimbus Sans [UKWN]",
// "Nimbus Sans [URW ]"; fontconfig picks among them by itself. The list with each family once,
// under its plain name, in the order of first appearance.
QStringList withoutFoundries(const QStringList& families);

}
