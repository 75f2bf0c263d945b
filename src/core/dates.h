#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace dates {

// "dd/MM/yyyy"
QString formatDay(const QDate &day);
// "dd/MM/yyyy hh:mm a" with English AM/PM whatever the system's locale (05/03/2025 02:07 PM).
QString formatInvoiceMoment(const QDateTime &moment);
// ISO local form without a zone (2025-03-05T14:07:09.123).
QString formatIsoLocal(const QDateTime &moment);
std::optional<QDateTime> parseIsoLocal(const QString &text);

// Day, month and year as runs of digits from the start of a stored date text
// ("05/03/2025 11:59 PM" gives 5 March 2025); anything after the year is ignored.
// Nothing when the text does not start that way or names no real day.
std::optional<QDate> dayFromStored(const QString &text);

} // namespace dates
