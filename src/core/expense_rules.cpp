/*
 * Holds the expense list's rules that need no window: a case-insensitive substring search over
 * three text columns, the conversion of a stored amount and date into what the table and dialog
 * show, and the row the dialog writes back. filter calls matches once per record, and amountCell
 * builds on amountInput, so both show a missing amount as empty text.
 */
#include "expense_rules.h"

#include "dates.h"
#include "numtext.h"

namespace expenses {

bool matches(const Record &expense, const QString &search)
{
    if (search.isEmpty())
        return true;
    // Lower-cased once, outside the loop; the search is not trimmed, so a leading blank must also
    // appear in the column text.
    const QString needle = search.toLower();
    for (const QString &column :
         {QStringLiteral("expense_type"), QStringLiteral("expense_by"), QStringLiteral("reference_no")}) {
        if (textOf(expense, column).toLower().contains(needle))
            return true;
    }
    return false;
}

Records filter(const Records &all, const QString &search)
{
    // Returns the whole list without walking it, which gives the same result as testing each
    // record, since matches accepts every record for an empty search.
    if (search.isEmpty())
        return all;
    Records shown;
    for (const Record &expense : all) {
        if (matches(expense, search))
            shown.append(expense);
    }
    return shown;
}

QString amountCell(const QVariant &amount)
{
    // Checked first so that a missing amount shows as empty rather than being read as the 0.0
    // default that amountInput passes to toReal.
    if (amount.isNull())
        return QString();
    return numtext::money(amountInput(amount));
}

QString amountInput(const QVariant &amount)
{
    if (amount.isNull())
        return QString();
    return numtext::plain(numtext::toReal(amount, 0.0));
}

QDate dialogDay(const QVariant &expenseDate, const QDate &today)
{
    // A null date and a stored text that dayFromStored cannot read both fall back to today.
    if (expenseDate.isNull())
        return today;
    return dates::dayFromStored(expenseDate.toString()).value_or(today);
}

Values record(const QString &type, const QString &by, const QString &amountText, const QString &referenceNo,
              const QDate &expenseDay, const QDate &today)
{
    // An amount text that parseNumber rejects is stored as 0.0, and entry_date is always today,
    // whatever day was chosen for expense_date.
    return {{QStringLiteral("expense_type"), type},
            {QStringLiteral("expense_by"), by},
            {QStringLiteral("amount"), numtext::parseNumber(amountText).value_or(0.0)},
            {QStringLiteral("reference_no"), referenceNo},
            {QStringLiteral("expense_date"), dates::formatDay(expenseDay)},
            {QStringLiteral("entry_date"), dates::formatDay(today)}};
}

} // namespace expenses
