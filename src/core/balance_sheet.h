#pragma once

#include "money_sum.h"
#include "record.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>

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

// The first and last day of the month as Julian day numbers, the form the day columns keep.
std::pair<qint64, qint64> daysOf(YearMonth month);

// What the balance sheet shows for one month.
struct BalanceMonth {
    YearMonth month;
    // The month's rows of `invoices` and `expenses`, the columns shown, in stored order.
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
