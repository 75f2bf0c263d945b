#pragma once

#include "core/record.h"

#include <QString>
#include <QVariant>
#include <limits>

// Every dated row keeps, beside its date text (stored exactly as written), the day that text names
// as a Julian day number in an indexed column, so that a report asks the index for a range of days
// instead of reading and parsing every row. A text that names no day gives NULL: such a row falls
// in no range, as the reports already treat it. Bills also keep their minute of the day.
namespace DayColumns {

struct Dated {
    const char *table;
    const char *dateColumn;
    const char *dayColumn;
    // How the text is read: day first ("dd/MM/yyyy ..."), or an ISO moment ("yyyy-MM-ddT...").
    bool iso;
};

// The dated columns, one entry per table that has one.
inline constexpr Dated kDated[] = {
    {"invoices", "date", "day", false},         {"product_history", "date", "day", true},
    {"purchases", "date", "day", false},        {"ingredients", "date", "day", false},
    {"expenses", "expense_date", "expense_day", false},
};

// The day of a day-first text ("05/03/2025", "05/03/2025 11:59 PM"), read as every report
// reads it; NULL when it names no real day.
QVariant dayOfStored(const QVariant &text);
// The day of an ISO local moment ("2025-03-05T14:07:09.123"); NULL when it names none.
QVariant dayOfIso(const QVariant &text);
// Minutes after midnight of a bill's "dd/MM/yyyy hh:mm AM" text; NULL when there is no time.
QVariant minuteOfInvoice(const QVariant &text);

// The derived columns for a row of `table` whose `values` are about to be written: for each
// dated column among them, its day (and for a bill, its minute). Nothing for other tables.
Values derived(const QString &table, const Values &values);

// Bills counted in the invoice report (not closed, a date that is not empty), by day and by block
// of ids, so the report knows how many rows it lists and where each lies without reading them.
// A text that names no day counts under kNoDay.
inline constexpr qint64 kNoDay = -1;
inline constexpr qint64 kBlockSize = 1024;
// Past every day a date can name, and still within a 32-bit column (the tally keeps its days in
// one): the open end of a range of days.
inline constexpr qint64 kLastDay = std::numeric_limits<qint32>::max();
inline qint64 blockOf(qint64 id) { return id / kBlockSize; }
// Whether a bill with this status and date text is listed by the invoice report.
bool listed(const QVariant &status, const QVariant &date);

} // namespace DayColumns
