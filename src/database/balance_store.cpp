#include "balance_store.h"

#include "db_error.h"
#include "row_cursor.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace BalanceStore {

namespace {

// Only the columns the screen and its workbook show: a month is thousands of rows, and each
// column read is a value built for every one of them.
const QString kInvoices = QStringLiteral("SELECT id, invoice_no, date, total_amount FROM invoices");
const QString kExpenses =
    QStringLiteral("SELECT id, expense_type, expense_by, amount, reference_no, expense_date, entry_date FROM expenses");
const QString kInvoicesInDays = kInvoices + QStringLiteral(" WHERE day BETWEEN ? AND ?");
const QString kInvoicesOfNoDay = kInvoices + QStringLiteral(" WHERE day IS NULL AND date <> ''");
const QString kExpensesInDays = kExpenses + QStringLiteral(" WHERE expense_day BETWEEN ? AND ?");
const QString kExpensesOfNoDay = kExpenses + QStringLiteral(" WHERE expense_day IS NULL AND expense_date <> ''");

using Keyed = std::vector<std::pair<qint64, Record>>;

// Appends the rows of the statement whose date falls in the month, keyed by id; rows of other
// months are passed over before a record is built for them.
void collect(const QSqlDatabase &db, const QString &sql, const QVariantList &params, const QString &dateColumn,
             const balance::MonthCollector &collector, Keyed &out)
{
    RowCursor rows(db, sql, params);
    const int columns = rows.columnCount();
    const int date = rows.columnIndex(dateColumn);
    const int id = rows.columnIndex(QStringLiteral("id"));
    if (date < 0 || id < 0)
        throw DbError(QStringLiteral("No column ") + (date < 0 ? dateColumn : QStringLiteral("id")));
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names.append(rows.columnName(c));
    while (rows.next()) {
        if (!collector.inMonth(rows.utf8(date)))
            continue;
        Record row;
        for (int c = 0; c < columns; ++c) {
            if (c != id)
                row.insert(names[c], rows.value(c));
        }
        out.emplace_back(rows.integer(id), std::move(row));
    }
}

// Both reads of one table, merged into stored order. The index hands rows over by day; asking
// SQLite to order them by id could make it walk the whole table instead, so they are put in order
// here (a month is a few thousand rows).
Keyed monthRows(const QSqlDatabase &db, const QString &inDays, const QString &ofNoDay, const QString &dateColumn,
                const QVariantList &days, const balance::MonthCollector &collector)
{
    Keyed rows;
    collect(db, inDays, days, dateColumn, collector, rows);
    collect(db, ofNoDay, {}, dateColumn, collector, rows);
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return rows;
}

} // namespace

balance::BalanceMonth readMonth(const QSqlDatabase &db, balance::YearMonth month)
{
    const auto [first, last] = balance::daysOf(month);
    const QVariantList days = {first, last};
    balance::MonthCollector collector(month);
    for (auto &entry : monthRows(db, kInvoicesInDays, kInvoicesOfNoDay, QStringLiteral("date"), days, collector))
        collector.offerInvoice(std::move(entry.second));
    for (auto &entry :
         monthRows(db, kExpensesInDays, kExpensesOfNoDay, QStringLiteral("expense_date"), days, collector))
        collector.offerExpense(std::move(entry.second));
    return collector.finish();
}

QStringList monthStatements()
{
    return {kInvoicesInDays, kExpensesInDays, kInvoicesOfNoDay, kExpensesOfNoDay};
}

} // namespace BalanceStore
