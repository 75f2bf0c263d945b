#pragma once

#include "core/balance_sheet.h"

#include <QSqlDatabase>

// The balance sheet's reads, on the connection the caller passes (so that they can run on a
// thread of their own); plain values back, DbError on failure.
namespace BalanceStore {

// One pass over the id and date of every invoice: where each month's invoices lie.
balance::InvoiceMonthIndex indexInvoiceMonths(const QSqlDatabase &db);

// The month's invoices and expenses with their totals. Invoices are read by the index's ranges
// for the month plus every invoice saved after the index was made; expenses (a few thousand
// after years) are read whole. Every row read is tested with the month rule, so the result is
// the same as selecting the month from both whole tables.
balance::BalanceMonth readMonth(const QSqlDatabase &db, balance::YearMonth month,
                                const balance::InvoiceMonthIndex &index);

// The same without an index: both tables read whole (kept for comparison in the benchmark and
// the tests).
balance::BalanceMonth readMonthWhole(const QSqlDatabase &db, balance::YearMonth month);

} // namespace BalanceStore
