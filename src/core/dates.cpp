/*
 * Formats and parses the date texts the program stores and shows: day and invoice-moment texts in
 * one fixed English locale, an ISO local form without a zone, and the day at the start of a stored
 * date text. Both parsers give nothing, never an invalid date, when the text does not fit or names
 * no real day or time.
 */
#include "dates.h"

#include <QLocale>
#include <QRegularExpression>

namespace dates {

namespace {
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}
} // namespace

QString formatDay(const QDate &day)
{
    return english().toString(day, QStringLiteral("dd/MM/yyyy"));
}

QString formatInvoiceMoment(const QDateTime &moment)
{
    return english().toString(moment, QStringLiteral("dd/MM/yyyy hh:mm AP"));
}

QString formatIsoLocal(const QDateTime &moment)
{
    return english().toString(moment, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseIsoLocal(const QString &text)
{
    // Seconds and the fraction are optional and a space may stand for the T; there is no end
    // anchor, so anything after the match, such as a zone, is ignored.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7);
    // The fraction is padded and cut to three digits: "5" gives 500 ms and "123456" gives 123 ms,
    // so finer digits are dropped, not rounded.
    const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time);
}

std::optional<QDate> dayFromStored(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d+)/(\d+)/(\d+))"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool okDay = false, okMonth = false, okYear = false;
    const int day = m.captured(1).toInt(&okDay);
    const int month = m.captured(2).toInt(&okMonth);
    const int year = m.captured(3).toInt(&okYear);
    if (!okDay || !okMonth || !okYear)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace dates
