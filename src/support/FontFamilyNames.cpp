/*
 * Cuts a trailing bracketed foundry off each name and keeps the first of equal results, the set
 * finding repeats while the list holds the order.
 */
#include "support/FontFamilyNames.h"

#include <QSet>

namespace FontFamilyNames {

QStringList withoutFoundries(const QStringList& families)
{
    QStringList plain;
    QSet<QString> seen;
    for (QString family : families) {
        // " [Foundry]" at the end, with something before it.
        if (family.endsWith(u']')) {
            const qsizetype open = family.lastIndexOf(QStringLiteral(" ["));
            if (open > 0)
                family.truncate(open);
        }
        // Tested after the cut, so "A [X]" and a plain "A" count as one.
        if (!seen.contains(family)) {
            seen.insert(family);
            plain.append(family);
        }
    }
    return plain;
}

}
