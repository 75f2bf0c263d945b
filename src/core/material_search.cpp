/*
 * Decides which catalogue rows a typed search shows. shown returns row positions rather than
 * copies, and lower-cases the query once before matches tests it against each row.
 */
#include "material_search.h"

#include "numtext.h"

namespace materialsearch {

bool matches(const Record &material, const QString &lowerQuery)
{
    // A row matches if any one of its name, unit or quantity text contains the query.
    if (textOf(material, QStringLiteral("material")).toLower().contains(lowerQuery))
        return true;
    if (textOf(material, QStringLiteral("unit")).toLower().contains(lowerQuery))
        return true;
    // The quantity as a real number, so a stored 12 reads "12.0" here as on the dialog.
    return numtext::plain(numtext::toReal(material.value(QStringLiteral("qty")))).contains(lowerQuery);
}

QList<int> shown(const Records &all, const QString &typed)
{
    QList<int> out;
    out.reserve(all.size());
    // A text of blanks only shows every row, but a non-blank query is not trimmed before matching.
    if (typed.trimmed().isEmpty()) {
        for (int i = 0; i < all.size(); ++i)
            out.append(i);
        return out;
    }
    const QString query = typed.toLower();
    for (int i = 0; i < all.size(); ++i) {
        if (matches(all.at(i), query))
            out.append(i);
    }
    return out;
}

} // namespace materialsearch
