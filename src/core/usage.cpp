/*
 * Builds the usage report. Materials are indexed by id and by name and unit, and production times
 * recipes becomes expected quantities per material id. Each issue line is added to the row of the
 * newest matching material, or to a row kept by its name and unit. Every row is then marked
 * against the tolerance and the rows are sorted. The other functions format a row's percentage and
 * mark, and read a typed tolerance.
 */
#include "usage.h"

#include "numtext.h"

#include <algorithm>
#include <cmath>

namespace usage {

namespace {

// A material's name and unit as one key; the texts are shared, not copied.
using Key = std::pair<QString, QString>;

Key keyOf(const QString &name, const QString &unit)
{
    return {name, unit};
}

} // namespace

Report build(const Inputs &inputs, const Decimal &tolerancePercent)
{
    QHash<qint64, recipe::Material> byId;
    // The newest material of a name and unit is the one an issue line lowered.
    QHash<Key, qint64> byName;
    for (const recipe::Material &m : inputs.materials) {
        byId.insert(m.id, m);
        // operator[] inserts a zero for a new key, so the largest id wins: materials 4 and 9 both
        // named "Flour" in "kg" leave 9.
        qint64 &newest = byName[keyOf(m.name, m.unit)];
        newest = std::max(newest, m.id);
    }

    QList<Row> rows;
    QHash<qint64, qsizetype> rowOfMaterial;
    QHash<Key, qsizetype> rowOfName;
    // Finds or makes the one row of a material id. An id with no material gets
    // recipe::materialText's name and no unit.
    const auto rowFor = [&](qint64 id) -> Row & {
        const auto found = rowOfMaterial.constFind(id);
        if (found != rowOfMaterial.cend())
            return rows[*found];
        const auto material = byId.constFind(id);
        Row row;
        if (material != byId.cend()) {
            row.material = material->name;
            row.unit = material->unit;
        } else {
            row.material = recipe::materialText(std::nullopt, id);
        }
        rowOfMaterial.insert(id, rows.size());
        rows.append(row);
        return rows.last();
    };

    const recipe::Expected expected = recipe::expected(inputs.production.products(), inputs.recipes);
    for (const auto &[id, qty] : expected.perMaterial) {
        Row &row = rowFor(id);
        row.expected = row.expected + qty;
    }
    for (const Issued &issued : inputs.issued) {
        const Key key = keyOf(issued.name, issued.unit);
        const auto material = byName.constFind(key);
        Row *row = nullptr;
        if (material != byName.cend()) {
            row = &rowFor(*material);
        } else if (const auto found = rowOfName.constFind(key); found != rowOfName.cend()) {
            row = &rows[*found];
        } else {
            rowOfName.insert(key, rows.size());
            rows.append(Row{issued.name, issued.unit, {}, {}, {}, Mark::None});
            row = &rows.last();
        }
        row->issued = row->issued + Decimal::fromDouble(issued.qty);
    }

    const Decimal hundred = Decimal::fromScaled(100);
    for (Row &row : rows) {
        row.difference = row.issued - row.expected;
        const Decimal size = row.difference < Decimal() ? -row.difference : row.difference;
        // With nothing expected, allowed is zero and any nonzero difference is marked; a zero
        // tolerance does the same for every row.
        const Decimal allowed = tolerancePercent * (row.expected < Decimal() ? -row.expected : row.expected);
        if (size * hundred > allowed)
            row.mark = row.difference > Decimal() ? Mark::Over : Mark::Under;
    }
    // Being stable, the sort keeps rows that differ only in case in the order they were made.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        const int byMaterial = a.material.compare(b.material, Qt::CaseInsensitive);
        return byMaterial != 0 ? byMaterial < 0 : a.unit.compare(b.unit, Qt::CaseInsensitive) < 0;
    });

    Report report;
    report.rows = std::move(rows);
    for (qint64 id : expected.withoutRecipe) {
        const auto name = inputs.productNames.constFind(id);
        // A product with no known name is listed as "ID" and its number.
        report.withoutRecipe.append(name != inputs.productNames.cend() ? *name
                                                                       : QStringLiteral("ID ") + QString::number(id));
    }
    std::sort(report.withoutRecipe.begin(), report.withoutRecipe.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return report;
}

std::optional<double> percent(const Row &row)
{
    if (row.expected.isZero())
        return std::nullopt;
    // A difference of 10 on an expected 80 gives 12.5.
    return row.difference.toDouble() / row.expected.toDouble() * 100.0;
}

QString percentText(const Row &row)
{
    const std::optional<double> p = percent(row);
    if (!p)
        return QString();
    // One decimal, rounded half away from zero; a tiny negative rounds to a plain zero.
    const double shown = std::round(std::abs(*p) * 10.0) / 10.0;
    const QString digits = QString::number(shown, 'f', 1);
    // A shown zero gets no sign: -0.04 prints "0.0%", while -3.04 prints "-3.0%".
    if (shown == 0)
        return digits + QLatin1Char('%');
    return (*p < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits + QLatin1Char('%');
}

QString markText(Mark mark)
{
    switch (mark) {
    case Mark::Over: return QStringLiteral("Over");
    case Mark::Under: return QStringLiteral("Under");
    case Mark::None: break;
    }
    return QString();
}

std::optional<double> toleranceFromText(const QString &text)
{
    QString typed = text.trimmed();
    // Only one trailing percent sign is dropped; the spaces before it are trimmed next, so " 5 %"
    // reads as 5.
    if (typed.endsWith(QLatin1Char('%')))
        typed.chop(1);
    const std::optional<double> value = numtext::parseNumber(typed.trimmed());
    // NaN, infinities and negatives are refused, while zero is accepted.
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    return value;
}

} // namespace usage
