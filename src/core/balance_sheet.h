#pragma once

#include "money_sum.h"
#include "record.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <map>
#include <optional>
#include <vector>

// One calendar month's income (invoices) against its expenses: which rows fall in a month, the
// exact totals, and the rows of the month's workbook. No widgets and no database here.
namespace balance {

struct YearMonth {
    int year = 0;
    int month = 0; // 1 to 12
    bool operator==(const YearMonth &) const = default;
};

// The month of a stored date text: a run of digits (day), "/", a run of digits (month), "/", a
// run of digits (year), read from the start; whatever follows the year, such as an invoice's
// time, is ignored. One-digit days and months read as well as two-digit ones ("5/3/2025").
// Nothing for an empty text, one that does not start that way, or one that names no real day
// (31/02/2025): such a row belongs to no month.
std::optional<YearMonth> monthOfStored(QByteArrayView utf8);
std::optional<YearMonth> monthOfStored(QStringView text);

// Where each month's invoices lie by id, from one pass over the id and date of every invoice,
// so that a change of month reads only that month's rows instead of the whole table. The ranges
// are a superset guide: the reader still applies the month rule to every row they return.
class InvoiceMonthIndex {
public:
    struct IdRange {
        qint64 first = 0;
        qint64 last = 0; // inclusive
    };

    // Feeds one invoice, in the order the table returns them.
    void add(qint64 id, std::optional<YearMonth> month);

    // The id ranges that hold the month's invoices, in ascending order; empty for a month
    // without invoices.
    std::vector<IdRange> ranges(YearMonth month) const;
    // The highest id seen: invoices saved after the pass have higher ids.
    qint64 highestId() const { return m_highestId; }
    qint64 rowCount() const { return m_rows; }

private:
    static qint64 keyOf(YearMonth month) { return qint64(month.year) * 12 + (month.month - 1); }

    std::map<qint64, std::vector<IdRange>> m_ranges;
    qint64 m_rows = 0;
    qint64 m_highestId = 0;
    qint64 m_previousId = 0;
    bool m_havePrevious = false;
    // The range that the next invoice of the same month may extend.
    qint64 m_openKey = 0;
    bool m_haveOpen = false;
};

// What the balance sheet shows for one month.
struct BalanceMonth {
    YearMonth month;
    // The month's rows of `invoices` and `expenses`, every column, in stored order.
    Records invoices;
    Records expenses;
    double totalIncome = 0;
    double totalExpenses = 0;
    double netBalance = 0;

    // False when a total cannot be written as a number (an amount or a sum beyond the reals).
    bool totalsAreFinite() const;
};

// Collects a month's rows: each row offered is kept when its date falls in the month, and its
// amount is added exactly (a missing or unreadable amount counts as 0).
class MonthCollector {
public:
    explicit MonthCollector(YearMonth month);

    // Whether a date text falls in the month; the readers test this before building a row.
    bool inMonth(QByteArrayView utf8Date) const { return monthOfStored(utf8Date) == m_result.month; }
    bool inMonth(QStringView date) const { return monthOfStored(date) == m_result.month; }

    // Keep the row when its `date` / `expense_date` falls in the month.
    void offerInvoice(Record invoice);
    void offerExpense(Record expense);

    BalanceMonth finish();

private:
    BalanceMonth m_result;
    MoneySum m_income;
    MoneySum m_expenses;
};

// A stored amount as a real: integers as the same value, missing or unreadable as 0.
double amountOf(const QVariant &amount);
// "₹" + the amount as plain number text (120 shows as ₹120.0); empty when missing.
QString moneyCell(const QVariant &amount);

// "January" to "December".
const QStringList &monthNames();
// This year and the nine before it, newest first.
QList<int> yearChoices(int thisYear);

// The rows of the month's workbook sheet, every cell text: the header, the month's invoices and
// expenses side by side, one blank row (an empty list), and the totals row.
QList<QStringList> workbookRows(const BalanceMonth &month);
// "balance_sheet_" + month (no leading zero) + "_" + year.
QString workbookBaseName(YearMonth month);

} // namespace balance
