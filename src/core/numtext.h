#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace numtext {

// Shortest text that reads back as the same double, always with a digit after the point
// (2.0, 12.5); exponent form from 1e21 up and for non-zero magnitudes below 1e-6 (1e-7). The
// double is first taken as the number a person means (meantValue: its first 15 significant
// digits), so a binary drift such as 0.30000000000000004 shows as 0.3.
QString plain(double value);
// Whole numbers have no decimals (3).
QString plain(qint64 value);
// Integers as whole numbers, reals as above, anything else as its text (null gives "").
QString plain(const QVariant &value);

// Exactly two digits after the point; an exact half of the number a person means rounds away
// from zero (0.125 -> 0.13, 1.005 -> 1.01).
QString twoDecimals(double value);

// "₹" directly in front of the text.
QString money(const QString &numberText);
inline QString moneyTwo(double value)
{
    return money(twoDecimals(value));
}

// A typed number: trimmed, optional sign, fraction and exponent; anything that is not a finite
// decimal number (NaN, inf, 1e999, 12,5, empty) gives nothing.
std::optional<double> parseNumber(const QString &text);
// A typed whole number: trimmed, optional sign and digits only.
std::optional<qint64> parseWholeNumber(const QString &text);

// Reads a stored numeric column leniently: null or unreadable gives the fallback.
double toReal(const QVariant &value, double fallback = 0.0);

} // namespace numtext
