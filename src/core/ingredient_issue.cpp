/*
 * Turns a picked material and a typed quantity into an issue line, looks up names and units in
 * catalogue rows, and checks each line of a submit against a running stock tally. A caller keeps
 * one StockTally for a submit and calls take once per line, in order; take keeps exact Decimal
 * remainders keyed by material id, so later lines of one material see what earlier lines left.
 * refusalText turns a take outcome into its message, and toRecord gives the row to store.
 */
#include "ingredient_issue.h"

#include "numtext.h"

#include <cmath>

namespace ingredientissue {

std::optional<Line> lineFromEntry(const QString &pickedName, const QString &pickedUnit, const QString &qtyText,
                                  const QString &date)
{
    const QString name = pickedName.trimmed();
    const std::optional<double> qty = numtext::parseNumber(qtyText);
    // The negated comparison rejects zero, negatives and NaN alike, since any comparison with NaN
    // is false.
    if (name.isEmpty() || pickedUnit.isEmpty() || !qty || !(*qty > 0))
        return std::nullopt;
    return Line{name, *qty, pickedUnit, date};
}

QStringList materialNames(const Records &materials)
{
    QStringList names;
    names.reserve(materials.size());
    for (const Record &row : materials)
        names << textOf(row, QStringLiteral("material"));
    return names;
}

QString unitFor(const Records &materials, const QString &name)
{
    for (const Record &row : materials) {
        // Exact, case-sensitive comparison; when several rows share a name, the first in list
        // order wins.
        if (textOf(row, QStringLiteral("material")) == name)
            return textOf(row, QStringLiteral("unit"));
    }
    return {};
}

StockTally::Check StockTally::take(qint64 id, double stored, double qty)
{
    // The stored stock is used only the first time an id is met. For example, stored 0.3 and a
    // take of 0.1 record 0.2; a second take of 0.2 then leaves exactly 0 and is written, not
    // Short.
    const auto known = m_left.constFind(id);
    const Decimal available = known != m_left.cend() ? *known : Decimal::fromDouble(stored);
    const Decimal remainder = available - Decimal::fromDouble(qty);
    // A remainder of exactly zero is allowed. A Short line leaves the tally unchanged, so later
    // lines are still checked against the same available stock. A NaN stock compares unordered, so
    // it passes this test and is caught below as NotFinite.
    if (remainder < Decimal())
        return {Outcome::Short, available.toDouble()};
    // A stock that is not a finite number cannot be checked, and must not be written either.
    const double left = remainder.toDouble();
    if (!std::isfinite(left))
        return {Outcome::NotFinite, available.toDouble()};
    // Only a written line is counted, so refused lines take nothing from the tally.
    m_left.insert(id, remainder);
    return {Outcome::Written, left};
}

std::optional<QString> refusalText(const Line &line, Outcome outcome)
{
    // Both written outcomes give no message.
    switch (outcome) {
    case Outcome::Short: return QStringLiteral("Not enough stock for ") + line.itemName;
    case Outcome::NotFinite: return QStringLiteral("Stock of ") + line.itemName + QStringLiteral(" is not a finite number");
    case Outcome::Written:
    case Outcome::WrittenWithoutStock: break;
    }
    return std::nullopt;
}

QString qtyCell(const QVariant &qty)
{
    return numtext::twoDecimals(numtext::toReal(qty));
}

Record toRecord(const Line &line)
{
    return {{QStringLiteral("item_name"), line.itemName},
            {QStringLiteral("qty"), line.qty},
            {QStringLiteral("unit"), line.unit},
            {QStringLiteral("date"), line.date}};
}

} // namespace ingredientissue
