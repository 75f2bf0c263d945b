#include "balance_store.h"

#include "db_helper.h"
#include "row_cursor.h"

namespace BalanceStore {

namespace {

// Beyond this many ranges (invoices saved far out of date order) one whole read is cheaper.
constexpr size_t kMaxRanges = 64;

// Offers every row of the statement whose date falls in the month; rows of other months are
// passed over before a record is built for them.
template <typename Offer>
void collect(const QSqlDatabase &db, const QString &sql, const QVariantList &params, const QString &dateColumn,
             const balance::MonthCollector &collector, Offer offer)
{
    RowCursor rows(db, sql, params);
    const int columns = rows.columnCount();
    const int date = rows.columnIndex(dateColumn);
    if (date < 0)
        throw DbError(QStringLiteral("No column ") + dateColumn);
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names.append(rows.columnName(c));
    while (rows.next()) {
        if (!collector.inMonth(rows.utf8(date)))
            continue;
        Record row;
        for (int c = 0; c < columns; ++c)
            row.insert(names[c], rows.value(c));
        offer(std::move(row));
    }
}

void collectInvoices(const QSqlDatabase &db, const QString &sql, const QVariantList &params,
                     balance::MonthCollector &collector)
{
    collect(db, sql, params, QStringLiteral("date"), collector,
            [&collector](Record row) { collector.offerInvoice(std::move(row)); });
}

void collectExpenses(const QSqlDatabase &db, balance::MonthCollector &collector)
{
    collect(db, QStringLiteral("SELECT * FROM expenses"), {}, QStringLiteral("expense_date"), collector,
            [&collector](Record row) { collector.offerExpense(std::move(row)); });
}

} // namespace

balance::InvoiceMonthIndex indexInvoiceMonths(const QSqlDatabase &db)
{
    balance::InvoiceMonthIndex index;
    RowCursor rows(db, QStringLiteral("SELECT id, date FROM invoices"));
    while (rows.next())
        index.add(rows.integer(0), balance::monthOfStored(rows.utf8(1)));
    return index;
}

balance::BalanceMonth readMonth(const QSqlDatabase &db, balance::YearMonth month,
                                const balance::InvoiceMonthIndex &index)
{
    const auto ranges = index.ranges(month);
    if (index.rowCount() == 0 || ranges.size() > kMaxRanges)
        return readMonthWhole(db, month);
    balance::MonthCollector collector(month);
    for (const auto &range : ranges)
        collectInvoices(db, QStringLiteral("SELECT * FROM invoices WHERE id BETWEEN ? AND ?"),
                        {range.first, range.last}, collector);
    // Saved since the index was made.
    collectInvoices(db, QStringLiteral("SELECT * FROM invoices WHERE id > ?"), {index.highestId()}, collector);
    collectExpenses(db, collector);
    return collector.finish();
}

balance::BalanceMonth readMonthWhole(const QSqlDatabase &db, balance::YearMonth month)
{
    balance::MonthCollector collector(month);
    collectInvoices(db, QStringLiteral("SELECT * FROM invoices"), {}, collector);
    collectExpenses(db, collector);
    return collector.finish();
}

} // namespace BalanceStore
