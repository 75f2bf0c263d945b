/*
 * Reads a day's figures and stores or reads its close. readFigures runs one query per kind of row
 * (bills, sold lines, production, purchases, ingredients, expenses) and feeds each row to a
 * DayCollector, whose finish() gives the figures. A close is a head row in day_closes plus
 * numbered lines in day_close_lines, each filed under a section name. readClose turns those rows
 * back into figures, and readDay puts the stored close beside the live figures. close reads and
 * writes inside one transaction, and when a database error is followed by finding a close for that
 * day, it turns the error into AlreadyClosed.
 */
#include "day_close_store.h"

#include "core/dates.h"
#include "day_columns.h"
#include "db_error.h"
#include "db_helper.h"
#include "engine.h"
#include "row_cursor.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace dayclose;

namespace DayCloseStore {

namespace {

// The column order id, date, total, counter, minute is what addBill reads by index 0 to 4. The two
// bill queries below only append their WHERE clause to it.
const QString kBills = QStringLiteral("SELECT id, date, total_amount, counter, minute FROM invoices");
const QString kBillsOfDay = kBills + QStringLiteral(" WHERE day = ?");
// This takes every bill with no day but some date text. Which of them belong to the day is decided
// in code through dayOfStored, not in SQL.
const QString kBillsOfNoDay = kBills + QStringLiteral(" WHERE day IS NULL AND date <> ''");
// Sold lines come only from bills whose day column is set; the lines of bills without a day are
// read one bill at a time below.
const QString kSoldOfDay = QStringLiteral(
    "SELECT it.product_name, it.qty, it.amount FROM invoices v JOIN invoice_items it ON it.invoice_id = v.id"
    " WHERE v.day = ? ORDER BY it.id");
const QString kSoldOfBill =
    QStringLiteral("SELECT product_name, qty, amount FROM invoice_items WHERE invoice_id = ? ORDER BY id");
// The LEFT JOIN keeps entries whose product row is gone. Their name is then NULL, and column 2
// still gives the product id for the fallback name.
const QString kProduction = QStringLiteral(
    "SELECT p.product_name, h.qty_added, h.product_id FROM product_history h LEFT JOIN products p ON p.id = "
    "h.product_id WHERE h.day = ? ORDER BY h.id");
// The correlated subquery gives each purchase's item count; a purchase with no items counts 0.
const QString kPurchases = QStringLiteral(
    "SELECT p.supplier_name, (SELECT count(*) FROM purchase_items i WHERE i.purchase_id = p.id) FROM purchases p"
    " WHERE p.day = ? ORDER BY p.id");
const QString kIngredients = QStringLiteral("SELECT item_name, qty, unit FROM ingredients WHERE day = ? ORDER BY id");
const QString kExpenses = QStringLiteral("SELECT id, expense_type, expense_by, amount, expense_date FROM expenses");
const QString kExpensesOfDay = kExpenses + QStringLiteral(" WHERE expense_day = ? ORDER BY id");
// Column 4, the date text, is checked in code in the same way as for undated bills.
const QString kExpensesOfNoDay = kExpenses + QStringLiteral(" WHERE expense_day IS NULL AND expense_date <> ''");

// closedOf reads these columns by position 1 to 10, and readClose reads id at 0. Keep the order in
// step with both.
const QString kCloseColumns =
    QStringLiteral("id, day, closed_by, counter, closed_at, bills, total, first_bill, last_bill, expenses_total, net");

// Sections of a stored close, by the name each line is kept under.
const char *const kProducts = "product";
// These names are written into day_close_lines.section and matched again by sectionOf. Renaming
// one means lines stored under the old name are silently skipped on reading.
const char *const kCounters = "counter";
const char *const kMade = "production";
const char *const kPurchase = "purchase";
const char *const kIngredient = "ingredient";
const char *const kExpense = "expense";

// A NULL becomes a null QString rather than being passed on as whatever text() returns for it.
QString text(const RowCursor &rows, int column)
{
    return rows.isNull(column) ? QString() : rows.text(column).toString();
}

// Parameters are bound by position in list order. A failure to prepare or execute throws DbError,
// and the query returned stands before its first row.
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw DbError(q.lastError());
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        throw DbError(q.lastError());
    return q;
}

// An unknown name gives nullptr, so readClose drops that line instead of failing.
QList<Line> *sectionOf(DayFigures &f, const QString &name)
{
    if (name == QLatin1String(kProducts))
        return &f.products;
    if (name == QLatin1String(kCounters))
        return &f.counters;
    if (name == QLatin1String(kMade))
        return &f.production;
    if (name == QLatin1String(kPurchase))
        return &f.purchases;
    if (name == QLatin1String(kIngredient))
        return &f.ingredients;
    if (name == QLatin1String(kExpense))
        return &f.expenses;
    return nullptr;
}

Closed closedOf(const QSqlQuery &q)
{
    Closed c;
    // The day is stored as a Julian day number. A closed_at text that does not parse gives an
    // invalid QDateTime, not an error.
    c.figures.day = QDate::fromJulianDay(q.value(1).toLongLong());
    c.closedBy = q.value(2).toString();
    c.counter = q.value(3).toString();
    c.closedAt = dates::parseIsoLocal(q.value(4).toString()).value_or(QDateTime());
    c.figures.bills = q.value(5).toLongLong();
    c.figures.total = q.value(6).toDouble();
    c.figures.firstBill = q.value(7).toString();
    c.figures.lastBill = q.value(8).toString();
    c.figures.expensesTotal = q.value(9).toDouble();
    c.figures.net = q.value(10).toDouble();
    return c;
}

} // namespace

AlreadyClosed::AlreadyClosed(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// Each block's RowCursor lives only within its braces, so it is gone before the next statement
// runs. Rows reach the collector in the order of the queries.
DayFigures readFigures(const QSqlDatabase &db, QDate day)
{
    const qint64 julian = day.toJulianDay();
    const QVariantList params = {julian};
    DayCollector collector(day);
    // Bills whose day was never written (by something that did not fill it) count where their
    // text puts them, as on the balance sheet; their lines are read one bill at a time.
    QList<qint64> undatedBills;
    {
        RowCursor rows(db, kBillsOfDay, params);
        while (rows.next())
            collector.addBill(rows.integer(0), text(rows, 1), rows.value(2), rows.value(3), rows.value(4));
    }
    {
        RowCursor rows(db, kBillsOfNoDay);
        while (rows.next()) {
            const QString date = text(rows, 1);
            // Bills whose date text names another day, or no day that dayOfStored can tell, are
            // skipped.
            if (DayColumns::dayOfStored(date) != QVariant(julian))
                continue;
            collector.addBill(rows.integer(0), date, rows.value(2), rows.value(3), rows.value(4));
            // These ids are kept because kSoldOfDay joins on the bill's day column and would miss
            // these bills' lines.
            undatedBills.append(rows.integer(0));
        }
    }
    {
        RowCursor rows(db, kSoldOfDay, params);
        while (rows.next())
            collector.addSold(text(rows, 0), rows.value(1), rows.value(2));
    }
    // This runs one query per undated bill, so the cost grows with their number.
    for (qint64 id : undatedBills) {
        RowCursor rows(db, kSoldOfBill, {id});
        while (rows.next())
            collector.addSold(text(rows, 0), rows.value(1), rows.value(2));
    }
    {
        RowCursor rows(db, kProduction, params);
        while (rows.next()) {
            // A product deleted since keeps its entry, under its old number.
            const QString name = rows.isNull(0) ? QStringLiteral("Product #%1").arg(rows.integer(2)) : text(rows, 0);
            collector.addProduction(name, rows.value(1));
        }
    }
    {
        RowCursor rows(db, kPurchases, params);
        while (rows.next())
            collector.addPurchase(text(rows, 0), rows.integer(1));
    }
    {
        RowCursor rows(db, kIngredients, params);
        while (rows.next())
            collector.addIngredient(text(rows, 0), rows.value(1), text(rows, 2));
    }
    {
        RowCursor rows(db, kExpensesOfDay, params);
        while (rows.next())
            collector.addExpense(text(rows, 1), text(rows, 2), rows.value(3));
    }
    {
        RowCursor rows(db, kExpensesOfNoDay);
        while (rows.next()) {
            if (DayColumns::dayOfStored(text(rows, 4)) == QVariant(julian))
                collector.addExpense(text(rows, 1), text(rows, 2), rows.value(3));
        }
    }
    return collector.finish();
}

std::optional<Closed> readClose(const QSqlDatabase &db, QDate day)
{
    QSqlQuery head =
        exec(db, QStringLiteral("SELECT ") + kCloseColumns + QStringLiteral(" FROM day_closes WHERE day = ?"),
             {day.toJulianDay()});
    if (!head.next())
        return std::nullopt;
    Closed c = closedOf(head);
    const qint64 id = head.value(0).toLongLong();
    // finish() releases the head's result set before the next statement runs on the same
    // connection.
    head.finish();
    QSqlQuery lines =
        exec(db,
             QStringLiteral(
                 "SELECT section, name, qty, amount, unit FROM day_close_lines WHERE close_id = ? ORDER BY position"),
             {id});
    while (lines.next()) {
        // Lines come back in their stored position. Because close numbers positions across all
        // sections, each section keeps its original order.
        if (QList<Line> *section = sectionOf(c.figures, lines.value(0).toString()))
            section->append({lines.value(1).toString(), lines.value(2).toDouble(), lines.value(3).toDouble(),
                             lines.value(4).toString()});
    }
    return c;
}

DayView readDay(const QSqlDatabase &db, QDate day)
{
    DayView view;
    view.close = readClose(db, day);
    view.now = readFigures(db, day);
    countAfterClose(view);
    return view;
}

QList<Closed> readMonthCloses(const QSqlDatabase &db, balance::YearMonth month)
{
    // BETWEEN includes both first and last. Only head rows are read, so each Closed has empty
    // sections.
    const auto [first, last] = balance::daysOf(month);
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT ") + kCloseColumns
                           + QStringLiteral(" FROM day_closes WHERE day BETWEEN ? AND ? ORDER BY day"),
                       {first, last});
    QList<Closed> out;
    while (q.next())
        out.append(closedOf(q));
    return out;
}

Closed close(const QSqlDatabase &db, QDate day, const QString &closedBy, const QString &counter, const QDateTime &at)
{
    // This builds the exception from the earlier close's user and moment. It is used both for a
    // close found at the start and for one found after a failed insert.
    const auto refusal = [&](const Closed &earlier) {
        return AlreadyClosed(
            QStringLiteral("Failed: %1 was already closed by %2 at %3; a day is closed only once")
                .arg(dates::formatDay(day), earlier.closedBy, dates::formatInvoiceMoment(earlier.closedAt)));
    };
    const Engine &engine = *DBHelper::engine();
    Closed closed;
    try {
        DbTransaction transaction(db);
        // The check runs inside the transaction, and throwing here leaves commit unreached.
        if (const auto earlier = readClose(db, day))
            throw refusal(*earlier);
        closed.figures = readFigures(db, day);
        closed.closedBy = closedBy;
        closed.counter = counter;
        closed.closedAt = at;
        const DayFigures &f = closed.figures;
        // The unique day stops a second close even when another counter's is not yet committed:
        // this insert then waits for it and fails.
        QSqlQuery head = exec(db,
                              QStringLiteral("INSERT INTO day_closes (day, closed_by, counter, closed_at, bills, total,"
                                             " first_bill, last_bill, expenses_total, net)"
                                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                  + engine.returningId(),
                              {day.toJulianDay(), closedBy, counter, dates::formatIsoLocal(at), f.bills, f.total,
                               f.firstBill, f.lastBill, f.expensesTotal, f.net});
        // The new head's id is taken from the INSERT through the engine's returningId clause and
        // insertedId.
        const qint64 id = engine.insertedId(head);
        QSqlQuery line(db);
        if (!line.prepare(QStringLiteral("INSERT INTO day_close_lines (close_id, section, position, name, qty, amount,"
                                         " unit) VALUES (?, ?, ?, ?, ?, ?, ?)")))
            throw DbError(line.lastError());
        // Positions run on through every section, counters first. For example, 2 counters and 3
        // products are stored as 1, 2 and then 3, 4, 5.
        qint64 position = 0;
        const std::pair<const char *, const QList<Line> *> sections[] = {
            {kCounters, &f.counters},  {kProducts, &f.products},      {kMade, &f.production},
            {kPurchase, &f.purchases}, {kIngredient, &f.ingredients}, {kExpense, &f.expenses}};
        for (const auto &[name, lines] : sections) {
            for (const Line &l : *lines) {
                for (const QVariant &v :
                     QVariantList{id, QString::fromLatin1(name), ++position, l.name, l.qty, l.amount, l.unit})
                    line.addBindValue(v);
                if (!line.exec())
                    throw DbError(line.lastError());
            }
        }
        // Only after commit are the head and all its lines kept together.
        transaction.commit();
    } catch (const DbError &) {
        // Most likely another counter closed the day a moment earlier: say so rather than the
        // database's words.
        std::optional<Closed> earlier;
        try {
            // The day is read again after the failed transaction. If this read also fails, its
            // error is dropped and the original one is rethrown.
            earlier = readClose(db, day);
        } catch (const DbError &) {
        }
        if (earlier)
            throw refusal(*earlier);
        // When no close turns up, the original DbError goes to the caller unchanged.
        throw;
    }
    return closed;
}

QStringList dayStatements()
{
    // Only statements whose one parameter is the day are listed. The two no-day queries, which
    // take no parameter, are left out.
    return {kBillsOfDay, kSoldOfDay, kProduction, kPurchases, kIngredients, kExpensesOfDay};
}

} // namespace DayCloseStore
