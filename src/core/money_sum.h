#pragma once

#include <QtGlobal>

// A sum of money amounts whose shown total is the exact decimal sum of the amounts. Stored
// amounts are reals, and adding reals one after another drifts: 10.1 + 20.2 + 30.3 gives
// 60.599999999999994. While every amount is a whole number of paise (at most two decimals, as
// typed or saved by the counter) the sum is kept in integer paise, which is exact; an amount with
// more decimals switches to a compensated sum, whose error stays at the last digit of the result.
class MoneySum {
public:
    void add(double amount);

    // The nearest real to the exact sum (while in paise), else the compensated sum.
    double value() const;
    bool isFinite() const;
    // True while every amount so far was a whole number of paise and the total fits.
    bool isExact() const { return m_exact; }

    // a - b with the same exactness: the net balance from income and expenses.
    static double difference(const MoneySum &a, const MoneySum &b);

private:
    void addCompensated(double amount);

    bool m_exact = true;
    qint64 m_paise = 0;
    // Neumaier's compensated sum of every amount, kept all along so the switch loses nothing.
    double m_sum = 0;
    double m_compensation = 0;
};
