/*
 * Finds the month in stored day/month/year date texts, gathers one month's invoice and expense
 * rows with exact totals, and lays out that month's workbook rows. One template reader serves both
 * the UTF-8 and the UTF-16 forms of a date. A MonthCollector tests each offered row with inMonth,
 * keeps it in stored order and adds its amount to a MoneySum. finish() then fills in the totals
 * and moves the result out, so it comes once, after the last row. workbookRows turns the finished
 * BalanceMonth into cell texts.
 */
#include "balance_sheet.h"

#include "numtext.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <limits>

namespace balance {

namespace {

// A run of ASCII digits from `pos`; false when there is none. A value beyond the 32-bit range
// is kept as "too large", which names no real day.
template <typename Ch> bool readRun(const Ch *text, qsizetype size, qsizetype &pos, qint64 &value)
{
    // One past the largest int. Once the value reaches it, further digits are still passed over
    // but no longer multiplied in, so the qint64 cannot overflow.
    constexpr qint64 kTooLarge = qint64(std::numeric_limits<int>::max()) + 1;
    const qsizetype start = pos;
    value = 0;
    while (pos < size && text[pos] >= Ch('0') && text[pos] <= Ch('9')) {
        // The last multiply can overshoot the limit by up to about ten times, so the value is held
        // at kTooLarge afterwards. For example, "99999999999" stops growing at 9999999999 and ends
        // as 2147483648.
        if (value < kTooLarge)
            value = value * 10 + (text[pos] - Ch('0'));
        ++pos;
    }
    value = std::min(value, kTooLarge);
    return pos > start;
}

template <typename Ch> std::optional<YearMonth> readMonth(const Ch *text, qsizetype size)
{
    qsizetype pos = 0;
    qint64 day = 0, month = 0, year = 0;
    if (!readRun(text, size, pos, day) || pos >= size || text[pos] != Ch('/'))
        return std::nullopt;
    ++pos;
    if (!readRun(text, size, pos, month) || pos >= size || text[pos] != Ch('/'))
        return std::nullopt;
    ++pos;
    if (!readRun(text, size, pos, year))
        return std::nullopt;
    // These bounds make the int casts below exact, since the day, month or year may be the "too
    // large" value. QDate then rejects the remaining impossible days, such as 31/02 or a zero day
    // or month.
    if (day > 31 || month > 12 || year > std::numeric_limits<int>::max())
        return std::nullopt;
    if (!QDate(int(year), int(month), int(day)).isValid())
        return std::nullopt;
    return YearMonth{int(year), int(month)};
}

} // namespace

std::optional<YearMonth> monthOfStored(QByteArrayView utf8)
{
    return readMonth(utf8.data(), utf8.size());
}

std::optional<YearMonth> monthOfStored(QStringView text)
{
    // utf16() gives char16_t units, so the same digit and '/' tests run on UTF-16 text.
    return readMonth(text.utf16(), text.size());
}

std::pair<qint64, qint64> daysOf(YearMonth month)
{
    const QDate first(month.year, month.month, 1);
    // For March 2025, this gives the Julian day of 1 March and that number plus 30.
    return {first.toJulianDay(), first.toJulianDay() + first.daysInMonth() - 1};
}

bool BalanceMonth::totalsAreFinite() const
{
    return std::isfinite(totalIncome) && std::isfinite(totalExpenses) && std::isfinite(netBalance);
}

MonthCollector::MonthCollector(YearMonth month)
{
    m_result.month = month;
}

void MonthCollector::offerInvoice(Record invoice)
{
    // A row outside the month is dropped whole: its amount is not added.
    if (!inMonth(textOf(invoice, QStringLiteral("date"))))
        return;
    m_income.add(amountOf(invoice.value(QStringLiteral("total_amount"))));
    m_result.invoices.append(std::move(invoice));
}

void MonthCollector::offerExpense(Record expense)
{
    if (!inMonth(textOf(expense, QStringLiteral("expense_date"))))
        return;
    m_expenses.add(amountOf(expense.value(QStringLiteral("amount"))));
    m_result.expenses.append(std::move(expense));
}

BalanceMonth MonthCollector::finish()
{
    m_result.totalIncome = m_income.value();
    m_result.totalExpenses = m_expenses.value();
    m_result.netBalance = MoneySum::difference(m_income, m_expenses);
    // m_result is moved out, so finish() comes once, after every row has been offered.
    return std::move(m_result);
}

double amountOf(const QVariant &amount)
{
    return numtext::toReal(amount, 0.0);
}

QString moneyCell(const QVariant &amount)
{
    // A missing amount shows as an empty cell here, whereas the workbook's amount cells show "0".
    if (amount.isNull())
        return QString();
    return numtext::money(numtext::plain(amountOf(amount)));
}

const QStringList &monthNames()
{
    static const QStringList names = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    return names;
}

QList<int> yearChoices(int thisYear)
{
    QList<int> years;
    // For 2025, this gives 2025 down to 2016.
    for (int k = 0; k < 10; ++k)
        years.append(thisYear - k);
    return years;
}

namespace {

// An amount cell of the data rows: plain number text, "0" when there is no value.
QString amountText(const QVariant &amount)
{
    return amount.isNull() ? QStringLiteral("0") : numtext::plain(amountOf(amount));
}

} // namespace

QList<QStringList> workbookRows(const BalanceMonth &month)
{
    QList<QStringList> rows;
    rows.append({QStringLiteral("Invoice No"), QStringLiteral("Invoice Date"), QStringLiteral("Invoice Amount"),
                 QStringLiteral("Expense Type"), QStringLiteral("Expense By"), QStringLiteral("Expense Amount"),
                 QStringLiteral("Expense Date")});
    // Invoices and expenses are paired by position, not by date. With 3 invoices and 5 expenses
    // there are 5 data rows, and the last two take their invoice cells from an empty Record.
    const qsizetype count = std::max(month.invoices.size(), month.expenses.size());
    const Record none;
    for (qsizetype n = 0; n < count; ++n) {
        const Record &invoice = n < month.invoices.size() ? month.invoices.at(n) : none;
        const Record &expense = n < month.expenses.size() ? month.expenses.at(n) : none;
        rows.append({textOf(invoice, QStringLiteral("invoice_no")), textOf(invoice, QStringLiteral("date")),
                     amountText(invoice.value(QStringLiteral("total_amount"))),
                     textOf(expense, QStringLiteral("expense_type")), textOf(expense, QStringLiteral("expense_by")),
                     amountText(expense.value(QStringLiteral("amount"))),
                     textOf(expense, QStringLiteral("expense_date"))});
    }
    // The empty list is the blank row between the data and the totals.
    rows.append(QStringList());
    // Seven cells, matching the header's columns. The net balance goes into the last cell with its
    // label and the rupee sign.
    rows.append({QStringLiteral("TOTAL INCOME"), QString(), numtext::twoDecimals(month.totalIncome),
                 QStringLiteral("TOTAL EXPENSES"), QString(), numtext::twoDecimals(month.totalExpenses),
                 QStringLiteral("NET BALANCE: ₹") + numtext::twoDecimals(month.netBalance)});
    return rows;
}

QString workbookBaseName(YearMonth month)
{
    // For March 2025, this gives "balance_sheet_3_2025".
    return QStringLiteral("balance_sheet_%1_%2").arg(month.month).arg(month.year);
}

} // namespace balance
