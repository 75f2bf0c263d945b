#pragma once

#include "decimal.h"

#include <QtGlobal>

// A sum of money amounts whose total is the exact decimal sum of the amounts. Stored amounts are
// reals, and adding reals one after another drifts: 10.1 + 20.2 + 30.3 gives 60.599999999999994.
// Each amount counts as the decimal a person means by it (see Decimal). While every amount is a
// whole number of paise, as typed or saved by the counter, the sum is kept in integer paise; an
// amount with more decimals carries the sum on in Decimal, exact as well, only slower.
class MoneySum {
public:
    void add(double amount);

    // The real nearest the exact sum.
    double value() const;
    bool isFinite() const;

    // a - b, exact: the net balance from income and expenses.
    static double difference(const MoneySum &a, const MoneySum &b);

private:
    Decimal exact() const;

    bool m_inPaise = true;
    qint64 m_paise = 0;
    Decimal m_decimal; // the sum once it has left paise
};
