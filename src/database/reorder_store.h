#pragma once

#include "core/low_stock.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>

// Which products and materials are at or below their reorder level. A catalogue is at most a few
// hundred rows, read whole; DbError on failure.
namespace ReorderStore {

struct Low {
    QList<qint64> products; // ids, ascending
    QList<qint64> materials;
    bool operator==(const Low &) const = default;
};

Low low(const QSqlDatabase &db);

// The materials at or below their level, by name, each with what was bought of it in its present
// unit from lowstock::boughtFrom(today) to today (read in one transaction).
QList<lowstock::Row> lowMaterials(const QSqlDatabase &db, QDate today);

} // namespace ReorderStore
