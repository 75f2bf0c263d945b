/*
 * Converts between doubles and the decimal text a person reads or types. Output first goes through
 * meantValue, so binary drift never shows. plain picks fixed or exponent form by magnitude,
 * twoDecimals rounds the digits of that meant value half away from zero, and money puts the rupee
 * sign in front. Parsing checks the whole trimmed text against a strict decimal pattern before
 * std::from_chars, so commas, NaN and infinities are refused before any conversion.
 */
#include "numtext.h"

#include "decimal.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace numtext {

namespace {

// Shortest round-trip digits in scientific form, e.g. "1.5e-07" -> mantissa "1.5", exponent -7.
QString exponentForm(double value)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    QString s = QString::fromLatin1(buf, int(res.ptr - buf));
    const int e = s.indexOf(QLatin1Char('e'));
    const QString mantissa = s.left(e);
    // toInt drops the padding zero of "e-07", so 1.5e-07 comes out as 1.5e-7, and a plus sign is
    // added back for exponents of zero and above.
    const int exponent = s.mid(e + 1).toInt();
    return mantissa + QLatin1Char('e') + (exponent >= 0 ? QStringLiteral("+") : QString()) + QString::number(exponent);
}

// For a well-formed decimal text that does not fit a double: true when it is tiny rather than
// huge, from the position of its first significant digit.
bool tooSmallForDouble(const QString &text)
{
    const int e = int(text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive));
    const QString mantissa = e < 0 ? text : text.left(e);
    const long long exponent = e < 0 ? 0 : text.mid(e + 1).toLongLong();
    const int point = int(mantissa.indexOf(QLatin1Char('.')));
    QString whole = point < 0 ? mantissa : mantissa.left(point);
    // Removing every non-digit also drops the sign, which plays no part in the magnitude.
    whole.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    const QString fraction = point < 0 ? QString() : mantissa.mid(point + 1);
    const int leadingNonZero = int(whole.indexOf(QRegularExpression(QStringLiteral("[1-9]"))));
    long long magnitude = 0;
    if (leadingNonZero >= 0) {
        // The power of ten of the first significant digit: "12.5" gives 1, because it is 1.25e1.
        magnitude = whole.size() - leadingNonZero - 1;
    } else {
        const int firstDigit = int(fraction.indexOf(QRegularExpression(QStringLiteral("[1-9]"))));
        if (firstDigit < 0)
            return true; // all zeros
        // ".05" has its first non-zero fraction digit at index 1, giving -2, because it is 5e-2.
        magnitude = -(firstDigit + 1);
    }
    // "1e-400" gives 0 - 400 < 0, so it is tiny; "12e400" gives 1 + 400, so it is huge.
    return magnitude + exponent < 0;
}

} // namespace

QString plain(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // The number as a person means it: a last-digit drift left by binary arithmetic
    // (0.30000000000000004) is never shown.
    value = meantValue(value);
    const double magnitude = std::fabs(value);
    // Below 1e21 and from 1e-6 up, fixed form stays short enough to read; outside that range it
    // would be a long run of zeros.
    if (magnitude >= 1e21 || magnitude < 1e-6)
        return exponentForm(value);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    QString s = QString::fromLatin1(buf, int(res.ptr - buf));
    // Fixed form of a whole number has no point ("12"), so ".0" is appended to give "12.0".
    if (!s.contains(QLatin1Char('.')))
        s += QStringLiteral(".0");
    return s;
}

QString plain(qint64 value)
{
    return QString::number(value);
}

QString plain(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    // Integer types print without a decimal point, while reals go through plain(double) and keep
    // their ".0".
    case QMetaType::ULongLong: return plain(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return plain(value.toDouble());
    default: return value.toString();
    }
}

QString twoDecimals(double value)
{
    if (!std::isfinite(value))
        return plain(value);
    // Rounded from the decimal the person means (1.005 is a half, though its real lies just
    // below): the shortest text of that real is exactly its decimal, so the third fractional
    // digit decides, ties included.
    char buf[512];
    // Fixed form of the largest doubles runs past 300 digits, hence the large buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(meantValue(value)), std::chars_format::fixed);
    std::string_view s(buf, size_t(res.ptr - buf));
    const size_t point = s.find('.');
    std::string digits(s.substr(0, point));
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    // digits becomes the value times 100 as a digit string: 1.005 gives "100" with the third
    // fraction digit '5' still to decide.
    for (size_t i = 0; i < 2; ++i)
        digits += i < fraction.size() ? fraction[i] : '0';
    const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
    if (roundUp) {
        int i = int(digits.size()) - 1;
        // The carry turns trailing nines to zeros: 9.995 gives "999", which becomes "1000", shown
        // as "10.00".
        while (i >= 0 && digits[size_t(i)] == '9') {
            digits[size_t(i)] = '0';
            --i;
        }
        // When every digit was a nine, the carry adds a new leading 1.
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[size_t(i)];
    }
    QString out = QString::fromStdString(digits);
    out.insert(out.size() - 2, QLatin1Char('.'));
    const bool isZero = out == QLatin1String("0.00");
    // A negative value that rounds to zero, such as -0.001, shows as "0.00" without a sign.
    if (value < 0 && !isZero)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString money(const QString &numberText)
{
    return QStringLiteral("₹") + numberText;
}

std::optional<double> parseNumber(const QString &text)
{
    // The pattern accepts "5.", ".5" and "1e3", but not "." alone, a bare "1e" or a comma.
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    const QByteArray bytes = t.toLatin1();
    const char *begin = bytes.constData();
    // from_chars does not take a leading '+', so it is skipped; the pattern allows only one sign.
    if (*begin == '+')
        ++begin;
    double value = 0;
    auto res = std::from_chars(begin, bytes.constData() + bytes.size(), value);
    // from_chars reports out_of_range for both overflow and underflow; tooSmallForDouble tells
    // them apart, so "1e-400" reads as 0.0 and "1e400" gives nothing.
    if (res.ec == std::errc::result_out_of_range && tooSmallForDouble(t))
        return t.startsWith(QLatin1Char('-')) ? -0.0 : 0.0; // a finite number, just below the smallest double
    if (res.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseWholeNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?\d+$)"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern allows any number of digits; toLongLong fails past the qint64 range, so
    // 9223372036854775808 gives nothing.
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

double toReal(const QVariant &value, double fallback)
{
    if (value.isNull() || !value.isValid())
        return fallback;
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? v : fallback;
}

} // namespace numtext
