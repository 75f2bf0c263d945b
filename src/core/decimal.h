#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>
#include <string>
#include <vector>

// A decimal number held exactly, so that stock and money are computed on the numbers a person
// typed rather than on their binary approximations: 0.1 + 0.2 is 0.3, and 0.3 - 0.1 - 0.2 is 0.
//
// A stored real stands for the decimal its first 15 significant digits spell, the most that a
// real always keeps. Every number typed with up to 15 digits therefore comes back as typed, and
// the last-digit drift of an earlier binary sum (0.30000000000000004) reads as the number that was
// meant (0.3). Sums, differences and products are exact whatever the number of digits they need;
// toDouble() gives the real nearest the exact result (infinity beyond the largest real). Infinity
// and NaN are carried through as they are, so a figure that is not a finite number stays one.
class Decimal {
public:
    Decimal() = default; // zero

    static Decimal fromDouble(double value);
    // units x 10^exponent: fromScaled(12050, -2) is 120.50.
    static Decimal fromScaled(qint64 units, int exponent = 0);

    // The real nearest the exact value.
    double toDouble() const;
    // False for infinity and NaN. A finite decimal may still be beyond the largest real: test
    // toDouble() before storing.
    bool isFinite() const { return !m_special; }
    bool isZero() const { return !m_special && m_magnitude.empty(); }
    // The exact value in plain decimal form ("-0.3", "3.3", "120"), for messages and tests.
    QString toString() const;

    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal operator-() const;
    // Exact; NaN is unordered, as it is among reals.
    friend std::partial_ordering operator<=>(const Decimal &a, const Decimal &b);
    friend bool operator==(const Decimal &a, const Decimal &b) { return (a <=> b) == 0; }

private:
    std::string digits() const;
    void normalise();

    // value = -1 if negative x magnitude x 10^exponent; the magnitude is in base 10^9, lowest
    // limb first, with no zero limb at the top; zero has no limbs.
    std::vector<quint32> m_magnitude;
    int m_exponent = 0;
    bool m_negative = false;
    // Infinity or NaN, in place of the digits.
    std::optional<double> m_special;
};

// The real a person means by `value`: the one nearest its first 15 significant digits
// (0.30000000000000004 gives 0.3, 2.9999999999999996 gives 3). Numbers typed with up to 15 digits,
// zero, infinity and NaN are returned as they are.
double meantValue(double value);
