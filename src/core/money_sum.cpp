#include "money_sum.h"

#include <cmath>
#include <cstdlib>

namespace {

// Integers up to 2^53 are exact in a double, and so is their division by 100 rounded once.
constexpr qint64 kExactLimit = qint64(1) << 53;
// Up to 15 significant digits a real reads back as the decimal Decimal takes it for; larger
// amounts go through Decimal, so that both ways give the same sum.
constexpr double kPaiseLimit = 1e13;

// The amount in paise when it is a whole number of them (120.5 -> 12050), else nothing.
bool wholePaise(double amount, qint64 &paise)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= kPaiseLimit)
        return false;
    const double scaled = std::round(amount * 100.0);
    // The amount must be the very real that its two-decimal text reads as.
    if (scaled / 100.0 != amount)
        return false;
    paise = qint64(scaled);
    return true;
}

} // namespace

void MoneySum::add(double amount)
{
    if (m_inPaise) {
        qint64 paise = 0;
        if (wholePaise(amount, paise) && std::llabs(m_paise + paise) < kExactLimit) {
            m_paise += paise;
            return;
        }
        m_decimal = Decimal::fromScaled(m_paise, -2);
        m_inPaise = false;
    }
    m_decimal = m_decimal + Decimal::fromDouble(amount);
}

Decimal MoneySum::exact() const
{
    return m_inPaise ? Decimal::fromScaled(m_paise, -2) : m_decimal;
}

double MoneySum::value() const
{
    if (m_inPaise)
        return double(m_paise) / 100.0;
    return m_decimal.toDouble();
}

bool MoneySum::isFinite() const
{
    return std::isfinite(value());
}

double MoneySum::difference(const MoneySum &a, const MoneySum &b)
{
    if (a.m_inPaise && b.m_inPaise && std::llabs(a.m_paise - b.m_paise) < kExactLimit)
        return double(a.m_paise - b.m_paise) / 100.0;
    return (a.exact() - b.exact()).toDouble();
}
