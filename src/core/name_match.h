#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace namematch {

// Positions of the names whose lower-case form contains the lower-case typed text, in list
// order; an empty text matches every name. Duplicates match as often as they occur.
QList<int> matching(const QStringList &names, const QString &typed);

} // namespace namematch
