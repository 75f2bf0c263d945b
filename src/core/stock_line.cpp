#include "stock_line.h"

#include "decimal.h"
#include "numtext.h"
#include "reorder.h"

#include <cmath>

StockLine StockLine::fromRecord(const Record &product)
{
    StockLine line;
    line.id = product.value(QStringLiteral("id")).toLongLong();
    line.name = textOf(product, QStringLiteral("product_name"));
    // The whole part of the stock a person means (a drifted 2.9999999999999996 is 3). Adding 0.0
    // turns a truncated -0.5 (-0.0) into a plain 0.
    line.wholeQty = std::trunc(meantValue(numtext::toReal(product.value(QStringLiteral("qty"))))) + 0.0;
    line.price = numtext::toReal(product.value(QStringLiteral("price")));
    // Exact, as money is: 3 at 1.1 is worth 3.3.
    line.value = (Decimal::fromDouble(line.wholeQty) * Decimal::fromDouble(line.price)).toDouble() + 0.0;
    line.low = reorder::isLow(product.value(QStringLiteral("qty")), product.value(QStringLiteral("reorder_level")));
    return line;
}

QString StockLine::wholeQtyText() const
{
    if (!std::isfinite(wholeQty))
        return numtext::plain(wholeQty);
    return QString::number(wholeQty, 'f', 0);
}
