#pragma once

#include "day_close.h"
#include "decimal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The shopping list: every material at or below its reorder level, with what was bought of it
// lately, so the buyer sees how much a month usually takes.
namespace lowstock {

// Days counted as "the last 30 days": today and the 29 before it.
inline constexpr int kBoughtDays = 30;
QDate boughtFrom(QDate today);

struct Row {
    qint64 id = 0;
    QString material;
    double qty = 0;
    QString unit;
    double level = 0;
    // Purchase lines of the material in its present unit, dated within the last 30 days, summed
    // exactly.
    Decimal bought;
};

// Column titles, in order.
QStringList headers();
// A row's cells as the list, the slip and the workbook show them.
QStringList cells(const Row &row);
// The workbook sheet: the header, then one row per material.
QList<QStringList> workbookRows(const QList<Row> &rows);
// "low_stock_" + yyyy-MM-dd.
QString workbookBaseName(QDate day);
// The printed list on the 80 mm slip.
QList<dayclose::SlipLine> slipLines(const QString &businessName, const QList<Row> &rows, QDate today,
                                    const QDateTime &printedAt);

} // namespace lowstock
