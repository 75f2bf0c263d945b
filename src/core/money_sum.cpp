#include "money_sum.h"

#include <cmath>

namespace {

// Integers up to 2^53 are exact in a double, and so is their division by 100 rounded once.
constexpr qint64 kExactLimit = qint64(1) << 53;

// The amount in paise when it is a whole number of them (120.5 -> 12050), else nothing.
bool wholePaise(double amount, qint64 &paise)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= double(kExactLimit) / 100.0)
        return false;
    const double scaled = std::round(amount * 100.0);
    // The amount must be the very real that its two-decimal text reads as.
    if (scaled / 100.0 != amount)
        return false;
    paise = qint64(scaled);
    return true;
}

} // namespace

void MoneySum::addCompensated(double amount)
{
    const double t = m_sum + amount;
    if (std::isfinite(t)) {
        if (std::fabs(m_sum) >= std::fabs(amount))
            m_compensation += (m_sum - t) + amount;
        else
            m_compensation += (amount - t) + m_sum;
    }
    m_sum = t;
}

void MoneySum::add(double amount)
{
    addCompensated(amount);
    if (!m_exact)
        return;
    qint64 paise = 0;
    if (!wholePaise(amount, paise) || std::llabs(m_paise + paise) >= kExactLimit) {
        m_exact = false;
        return;
    }
    m_paise += paise;
}

double MoneySum::value() const
{
    if (m_exact)
        return double(m_paise) / 100.0;
    if (!std::isfinite(m_sum))
        return m_sum;
    return m_sum + m_compensation;
}

bool MoneySum::isFinite() const
{
    return std::isfinite(value());
}

double MoneySum::difference(const MoneySum &a, const MoneySum &b)
{
    if (a.m_exact && b.m_exact && std::llabs(a.m_paise - b.m_paise) < kExactLimit)
        return double(a.m_paise - b.m_paise) / 100.0;
    if (!std::isfinite(a.m_sum) || !std::isfinite(b.m_sum))
        return a.value() - b.value();
    return (a.m_sum - b.m_sum) + (a.m_compensation - b.m_compensation);
}
