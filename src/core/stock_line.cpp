#include "stock_line.h"

#include "numtext.h"

#include <cmath>

StockLine StockLine::fromRecord(const Record &product)
{
    StockLine line;
    line.id = product.value(QStringLiteral("id")).toLongLong();
    line.name = textOf(product, QStringLiteral("product_name"));
    // Adding 0.0 turns a truncated -0.5 (-0.0) into a plain 0.
    line.wholeQty = std::trunc(numtext::toReal(product.value(QStringLiteral("qty")))) + 0.0;
    line.price = numtext::toReal(product.value(QStringLiteral("price")));
    line.value = line.wholeQty * line.price + 0.0;
    return line;
}

QString StockLine::wholeQtyText() const
{
    if (!std::isfinite(wholeQty))
        return numtext::plain(wholeQty);
    return QString::number(wholeQty, 'f', 0);
}
