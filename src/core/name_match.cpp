/*
 * Filters names by case-insensitive substring and returns the matching positions, so callers can
 * map each hit back to their own rows.
 */
#include "name_match.h"

namespace namematch {

QList<int> matching(const QStringList &names, const QString &typed)
{
    const QString needle = typed.toLower();
    QList<int> found;
    for (int i = 0; i < names.size(); ++i) {
        if (needle.isEmpty() || names.at(i).toLower().contains(needle))
            found.append(i);
    }
    return found;
}

} // namespace namematch
