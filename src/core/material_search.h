#pragma once

#include "record.h"

#include <QList>
#include <QString>

// The materials catalogue's search: which rows a typed text shows.
namespace materialsearch {

// Whether a material row matches an already lower-cased query: its lower-case name, its
// lower-case unit, or the plain number text of its quantity (12.0, 2.5) contains the query.
bool matches(const Record &material, const QString &lowerQuery);

// Positions in `all` of the rows shown for the typed text, in list order. A text of blanks only
// (or nothing) shows every row; otherwise the query is the text in lower case with its blanks
// kept as typed, so " kg" matches only a blank followed by kg.
QList<int> shown(const Records &all, const QString &typed);

} // namespace materialsearch
