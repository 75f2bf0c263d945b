#pragma once

#include "core/balance_sheet.h"

#include <QSqlDatabase>

// The balance sheet's reads, on the connection the caller passes (so that they can run on a
// thread of their own); plain values back, DbError on failure.
namespace BalanceStore {

// The month's invoices and expenses with their totals, each list in stored (id) order, each row
// with the columns the balance sheet shows (invoice_no, date, total_amount; expense_type,
// expense_by, amount, reference_no, expense_date, entry_date). Rows are
// found through the day columns' indexes: the month's range of days, plus the few rows whose day
// is unknown but whose date text is not empty (written by something that did not fill the day),
// which the month rule then judges. Every row read passes the month rule before it counts, so the
// month holds exactly the rows whose date text names it.
balance::BalanceMonth readMonth(const QSqlDatabase &db, balance::YearMonth month);

// The statements readMonth runs, for a look at their query plans: the day range of invoices and
// of expenses (two parameters each, the first and last day), then the rows of unknown day.
QStringList monthStatements();

} // namespace BalanceStore
