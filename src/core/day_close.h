#pragma once

#include "balance_sheet.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One day's figures for the day close: what was sold, made, bought, issued and spent, summed
// exactly (the balance sheet's money summing), and the texts of its slip and workbook. No widgets
// and no database here.
namespace dayclose {

// One row of a section: a product sold (name, qty, amount), a production entry (name, qty), a
// purchase (supplier, lines as qty), an ingredient issued (material, qty, unit), an expense
// (type, by as unit, amount), or a counter's bills (name, bills as qty, total as amount).
struct Line {
    QString name;
    double qty = 0;
    double amount = 0;
    QString unit;
    bool operator==(const Line &) const = default;
};

// Bills saved without a counter's name, when they are grouped beside named counters.
QString noCounterName();

struct DayFigures {
    QDate day;
    qint64 bills = 0;
    double total = 0;
    // Only when more than one named counter saved bills that day; bills without a name under
    // noCounterName(), listed last.
    QList<Line> counters;
    QString firstBill; // the time of the day's first bill ("09:05 AM"), empty when none
    QString lastBill;
    QList<Line> products;    // largest amount first
    QList<Line> production;  // in entry order
    QList<Line> purchases;   // in entry order
    QList<Line> ingredients; // by material and unit, in first-issue order
    QList<Line> expenses;    // in entry order
    double expensesTotal = 0;
    double net = 0;

    // The total over the bills (0 without bills).
    double average() const;
    bool operator==(const DayFigures &) const = default;
};

// A stored close: the figures as they were when the day was closed.
struct Closed {
    DayFigures figures;
    QString closedBy;
    QString counter;
    QDateTime closedAt;
};

// What the screen shows for a day: the figures now, and the close when there is one, with the
// bills saved that day after it (the close itself never changes).
struct DayView {
    DayFigures now;
    std::optional<Closed> close;
    qint64 billsAfter = 0;
    double totalAfter = 0;
};
// Fills billsAfter and totalAfter from the figures now and the stored close (exact difference).
void countAfterClose(DayView &view);

// Collects one day's rows as the store reads them; every amount is added exactly.
class DayCollector {
public:
    explicit DayCollector(QDate day);

    // A bill: its id, date text ("05/03/2025 02:07 PM"), total, counter (null or text), and minute
    // of the day (null when unknown).
    void addBill(qint64 id, const QString &date, const QVariant &total, const QVariant &counter,
                 const QVariant &minute);
    void addSold(const QString &product, const QVariant &qty, const QVariant &amount);
    void addProduction(const QString &product, const QVariant &qty);
    void addPurchase(const QString &supplier, qint64 lines);
    void addIngredient(const QString &material, const QVariant &qty, const QString &unit);
    void addExpense(const QString &type, const QString &by, const QVariant &amount);

    DayFigures finish();

private:
    struct Sum {
        QString name;
        QString unit;
        Decimal qty;
        MoneySum amount;
    };
    struct Bill {
        qint64 id;
        qint64 minute;
        QString time;
    };
    DayFigures m_figures;
    MoneySum m_total;
    MoneySum m_expenses;
    QList<Sum> m_products;
    QList<Sum> m_ingredients;
    QList<Sum> m_counters;
    QStringList m_namedCounters;
    std::optional<Bill> m_first;
    std::optional<Bill> m_last;
};

// "₹" + two decimals (₹1234.50).
QString money(double amount);
// A quantity as plain number text without a needless ".0" (3, 2.5).
QString quantity(double qty);

// The printed slip, line by line: a heading, or a label with its value at the right edge, or a rule.
struct SlipLine {
    enum Kind { Heading, Pair, Rule, Note };
    Kind kind = Pair;
    QString left;
    QString right;
};
// `close` empty: an "X" slip of the figures so far, nothing stored.
QList<SlipLine> slipLines(const QString &businessName, const DayFigures &figures, const std::optional<Closed> &close,
                          const QDateTime &printedAt);

// The day's workbook sheet, row by row (every cell a text; an empty row separates sections).
QList<QStringList> dayWorkbookRows(const DayView &view);
// "day_close_" + yyyy-MM-dd.
QString dayWorkbookBaseName(QDate day);
// The closes of a month, one row per day after the header.
QList<QStringList> monthWorkbookRows(const QList<Closed> &closes);
// "day_closes_" + month (no leading zero) + "_" + year.
QString monthWorkbookBaseName(balance::YearMonth month);

} // namespace dayclose
