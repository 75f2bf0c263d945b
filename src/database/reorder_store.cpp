/*
 * Finds the products and materials at or below their reorder level, and for each low material what
 * has been bought of it lately. Rows with no level are left out in SQL, while the low test itself
 * runs in reorder::isLow on the values as stored. lowMaterials reads the catalogue and the
 * purchase lines inside one ReadMoment, so the bought sums belong to the same moment as the stock
 * they stand beside.
 */
#include "reorder_store.h"

#include "core/reorder.h"
#include "core/numtext.h"
#include "db_error.h"
#include "read_moment.h"

#include <QHash>
#include <algorithm>

#include <QSqlError>
#include <QSqlQuery>

namespace ReorderStore {

namespace {

// `table` is joined into the SQL text unescaped; low passes only the two fixed table names, and
// ORDER BY id keeps the ids ascending.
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

QList<lowstock::Row> lowMaterials(const QSqlDatabase &db, QDate today)
{
    ReadMoment moment(db);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id, material, qty, unit, reorder_level FROM materials "
                               "WHERE reorder_level IS NOT NULL ORDER BY id")))
        throw DbError(q.lastError());
    QList<lowstock::Row> rows;
    // Maps a material id to its position in rows, so each purchase line finds its row without a
    // search.
    QHash<qint64, qsizetype> at;
    while (q.next()) {
        if (!reorder::isLow(q.value(2), q.value(4)))
            continue;
        lowstock::Row row;
        row.id = q.value(0).toLongLong();
        row.material = q.value(1).toString();
        row.qty = numtext::toReal(q.value(2));
        row.unit = q.value(3).toString();
        row.level = numtext::toReal(q.value(4));
        at.insert(row.id, rows.size());
        rows.append(row);
    }
    // With no low material the purchase read would match nothing, so it is not run.
    if (rows.isEmpty())
        return rows;

    // Dated by the purchase's day column, so the window is an index range.
    QSqlQuery bought(db);
    bought.setForwardOnly(true);
    if (!bought.prepare(QStringLiteral("SELECT pi.material_id, pi.qty, pi.unit FROM purchases p "
                                       "JOIN purchase_items pi ON pi.purchase_id = p.id "
                                       "WHERE p.day BETWEEN ? AND ?")))
        throw DbError(bought.lastError());
    // Julian day numbers from lowstock::boughtFrom(today) to today, both included by BETWEEN.
    bought.addBindValue(lowstock::boughtFrom(today).toJulianDay());
    bought.addBindValue(today.toJulianDay());
    if (!bought.exec())
        throw DbError(bought.lastError());
    while (bought.next()) {
        const auto it = at.constFind(bought.value(0).toLongLong());
        if (it == at.cend())
            continue;
        lowstock::Row &row = rows[*it];
        // A line in another unit (the material's unit was changed since) is not the same amount.
        if (bought.value(2).toString() != row.unit)
            continue;
        // Summed as exact decimals, so repeated fractional quantities do not drift.
        row.bought = row.bought + Decimal::fromDouble(numtext::toReal(bought.value(1)));
    }

    // stable_sort keeps rows whose names compare equal in id order.
    std::stable_sort(rows.begin(), rows.end(), [](const lowstock::Row &a, const lowstock::Row &b) {
        return QString::localeAwareCompare(a.material, b.material) < 0;
    });
    return rows;
}

Low low(const QSqlDatabase &db)
{
    // Products first, then materials, as Low lists them; the two reads are separate statements
    // outside any ReadMoment.
    return {lowIn(db, QStringLiteral("products")), lowIn(db, QStringLiteral("materials"))};
}

} // namespace ReorderStore
