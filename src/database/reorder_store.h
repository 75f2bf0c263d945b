#pragma once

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

} // namespace ReorderStore
