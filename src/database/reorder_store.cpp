#include "reorder_store.h"

#include "core/reorder.h"
#include "db_error.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ReorderStore {

namespace {

QList<qint64> lowIn(const QSqlDatabase &db, const QString &table)
{
    // Only rows with a level; the comparison itself is the exact one of the marks.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT id, qty, reorder_level FROM ") + table
                + QStringLiteral(" WHERE reorder_level IS NOT NULL ORDER BY id")))
        throw DbError(q.lastError());
    QList<qint64> ids;
    while (q.next()) {
        if (reorder::isLow(q.value(1), q.value(2)))
            ids.append(q.value(0).toLongLong());
    }
    return ids;
}

} // namespace

Low low(const QSqlDatabase &db)
{
    return {lowIn(db, QStringLiteral("products")), lowIn(db, QStringLiteral("materials"))};
}

} // namespace ReorderStore
