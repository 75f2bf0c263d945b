/*
 * Formats the low-stock shopping list for its table, its workbook sheet and its printed slip,
 * using rows the caller has already chosen. A single amount helper formats stock, reorder level
 * and the bought quantity for every output, so all three show the same number text. The exact
 * Decimal sum of purchases becomes a real only here, at display.
 */
#include "low_stock.h"

#include "dates.h"

namespace lowstock {

namespace {

// Quantities read as on the day close: 3, 2.5 (no needless ".0").
QString amount(double value)
{
    return dayclose::quantity(value);
}

QString amount(const Decimal &value)
{
    // The exact sum is shown as the real nearest to it, then formatted like any other quantity.
    return amount(value.toDouble());
}

} // namespace

QDate boughtFrom(QDate today)
{
    // The window includes today, so it reaches back kBoughtDays - 1 days: with 30, today and the
    // 29 days before it.
    return today.addDays(-(kBoughtDays - 1));
}

QStringList headers()
{
    return {QStringLiteral("Material"), QStringLiteral("Stock"), QStringLiteral("Unit"),
            QStringLiteral("Reorder level"), QStringLiteral("Bought in last 30 days")};
}

QStringList cells(const Row &row)
{
    return {row.material, amount(row.qty), row.unit, amount(row.level), amount(row.bought)};
}

QList<QStringList> workbookRows(const QList<Row> &rows)
{
    // The header row comes first, so the sheet's first line names the columns of cells().
    QList<QStringList> out{headers()};
    for (const Row &row : rows)
        out.append(cells(row));
    return out;
}

QString workbookBaseName(QDate day)
{
    return QStringLiteral("low_stock_") + day.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<dayclose::SlipLine> slipLines(const QString &businessName, const QList<Row> &rows, QDate today,
                                    const QDateTime &printedAt)
{
    using dayclose::SlipLine;
    QList<SlipLine> lines;
    lines.append({SlipLine::Heading, businessName, QString()});
    lines.append({SlipLine::Heading, QStringLiteral("LOW STOCK"), QString()});
    lines.append({SlipLine::Pair, QStringLiteral("Printed"), dates::formatInvoiceMoment(printedAt)});
    lines.append({SlipLine::Pair, QStringLiteral("Bought since"), dates::formatDay(boughtFrom(today))});
    lines.append({SlipLine::Rule, QString(), QString()});
    for (const Row &row : rows) {
        // The unit gets a leading blank only when there is one, so an empty unit leaves no
        // trailing space after the number.
        const QString unit = row.unit.isEmpty() ? QString() : QLatin1Char(' ') + row.unit;
        lines.append({SlipLine::Pair, row.material, amount(row.qty) + unit});
        // %2 appears twice, so the same unit text follows both the reorder level and the bought
        // amount.
        lines.append({SlipLine::Note,
                      QStringLiteral("Level %1%2, bought %3%2").arg(amount(row.level), unit, amount(row.bought)),
                      QString()});
    }
    // An empty list still prints a note between the rules, so the slip is not only headings.
    if (rows.isEmpty())
        lines.append({SlipLine::Note, QStringLiteral("No material is at or below its reorder level"), QString()});
    lines.append({SlipLine::Rule, QString(), QString()});
    return lines;
}

} // namespace lowstock
