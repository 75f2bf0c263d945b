/*
 * Turns a row's date text into the values stored beside it: a Julian day number from either a
 * day-first or an ISO text and, for bills, the minutes after midnight. derived looks up the table
 * and date column in kDated, and each entry picks which parser reads the value. Each parser
 * answers with a null qint64 QVariant whenever the text names no real day or time. listed applies
 * the invoice report's rule for which bills it counts.
 */
#include "day_columns.h"

#include "core/dates.h"

#include <QDate>

namespace DayColumns {

namespace {

bool isDigit(QChar c)
{
    // Accepts only ASCII 0 to 9, so a digit from another script ends a run.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Skips a run of digits from `pos`; false when there is none.
bool skipDigits(const QString &text, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos > start;
}

} // namespace

QVariant dayOfStored(const QVariant &text)
{
    if (text.isNull())
        return QVariant(QMetaType::fromType<qint64>());
    if (const auto day = dates::dayFromStored(text.toString()))
        return day->toJulianDay();
    return QVariant(QMetaType::fromType<qint64>());
}

QVariant dayOfIso(const QVariant &text)
{
    const QString t = text.toString();
    // The dashes must sit at 4 and 7, and anything after the tenth character is ignored. For
    // example, "2025-03-05T14:07" reads as 2025, 3 and 5.
    if (t.size() >= 10 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) {
        bool okYear = false, okMonth = false, okDay = false;
        const QDate day(t.left(4).toInt(&okYear), t.mid(5, 2).toInt(&okMonth), t.mid(8, 2).toInt(&okDay));
        // isValid rejects a well-formed but impossible day such as 2025-02-30, which then gives
        // NULL.
        if (okYear && okMonth && okDay && day.isValid())
            return day.toJulianDay();
    }
    return QVariant(QMetaType::fromType<qint64>());
}

QVariant minuteOfInvoice(const QVariant &text)
{
    const QVariant none(QMetaType::fromType<qint64>());
    const QString t = text.toString();
    // "dd/MM/yyyy hh:mm AM": the day as the reports read it, then the clock.
    qsizetype pos = 0;
    // Three digit runs joined by two slashes. The run lengths are not checked, so "5/3/2025"
    // passes as well.
    for (int part = 0; part < 3; ++part) {
        if (!skipDigits(t, pos))
            return none;
        if (part < 2) {
            if (pos >= t.size() || t[pos] != QLatin1Char('/'))
                return none;
            ++pos;
        }
    }
    while (pos < t.size() && t[pos] == QLatin1Char(' '))
        ++pos;
    const qsizetype hourAt = pos;
    // The hour is one or two digits and must be followed by a colon, so a text holding only a day
    // gives NULL.
    if (!skipDigits(t, pos) || pos - hourAt > 2 || pos >= t.size() || t[pos] != QLatin1Char(':'))
        return none;
    const int hour = t.mid(hourAt, pos - hourAt).toInt();
    const qsizetype minuteAt = ++pos;
    if (!skipDigits(t, pos) || pos - minuteAt != 2)
        return none;
    const int minute = t.mid(minuteAt, 2).toInt();
    const QString marker = t.mid(pos).trimmed().toUpper();
    if (minute > 59)
        return none;
    if (marker.isEmpty())
        return hour <= 23 ? QVariant(qint64(hour * 60 + minute)) : none;
    if (hour < 1 || hour > 12 || (marker != QLatin1String("AM") && marker != QLatin1String("PM")))
        return none;
    // 12 AM maps to hour 0 and 12 PM to 12, so "11:59 PM" gives 23*60+59=1439.
    const int hour24 = hour % 12 + (marker == QLatin1String("PM") ? 12 : 0);
    return qint64(hour24 * 60 + minute);
}

Values derived(const QString &table, const Values &values)
{
    Values out;
    for (const Dated &d : kDated) {
        if (table != QLatin1String(d.table))
            continue;
        for (const auto &[column, value] : values) {
            if (column != QLatin1String(d.dateColumn))
                continue;
            out.append({QString::fromLatin1(d.dayColumn), d.iso ? dayOfIso(value) : dayOfStored(value)});
            // Each dated column of a bill also yields a minute entry, and that entry is NULL when
            // its text has no time.
            if (table == QLatin1String("invoices"))
                out.append({QStringLiteral("minute"), minuteOfInvoice(value)});
        }
    }
    return out;
}

bool listed(const QVariant &status, const QVariant &date)
{
    // Only the exact status "close" closes a bill; a missing status is open.
    const bool closed = !status.isNull() && status.toString() == QLatin1String("close");
    return !closed && !date.isNull() && !date.toString().isEmpty();
}

} // namespace DayColumns
