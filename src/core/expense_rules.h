#pragma once

#include "record.h"

#include <QDate>
#include <QString>

// The expense list's rules that need no window: searching, what the dialog shows and writes.
namespace expenses {

// The search as typed (not trimmed), lower-cased, found anywhere in the lower-cased type,
// person or reference number. An empty search matches every expense.
bool matches(const Record &expense, const QString &search);
// The matching expenses, in their order.
Records filter(const Records &all, const QString &search);

// The amount cell: "₹" + plain number text (120 shows as ₹120.0); empty when missing.
QString amountCell(const QVariant &amount);
// The amount as the edit dialog shows it: plain number text, empty when missing.
QString amountInput(const QVariant &amount);
// The day the dialog starts on: the stored expense date read from its start, else today.
QDate dialogDay(const QVariant &expenseDate, const QDate &today);

// The row the dialog writes: the three texts exactly as typed, the amount read as a number (0
// when it does not read as one), the chosen day, and today as the entry date.
Values record(const QString &type, const QString &by, const QString &amountText, const QString &referenceNo,
              const QDate &expenseDay, const QDate &today);

} // namespace expenses
