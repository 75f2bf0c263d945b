#pragma once

#include "record.h"

#include <QString>

// One product as the stock report shows and exports it.
struct StockLine {
    qint64 id = 0;
    QString name;        // empty when NULL
    double wholeQty = 0; // stored qty with its fraction dropped (toward zero); 0 when NULL
    double price = 0;    // 0 when NULL
    double value = 0;    // wholeQty x price, exact
    bool low = false;    // the stored qty at or below the reorder level (none set: never)

    static StockLine fromRecord(const Record &product);
    // The whole quantity without decimals ("2", "-1").
    QString wholeQtyText() const;
};
