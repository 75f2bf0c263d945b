/*
 * Lays out the material and ingredient history as rows of text for the two tabs and their exported
 * files, names those files from a prefix and a timestamp, and logs a count line after each load.
 * Each export function puts its header first, then each row's cells in the header's column order.
 * Cells are copied from the stored text with no reformatting.
 */
#include "material_history.h"

namespace materialhistory {

QStringList materialsHeader()
{
    return {QStringLiteral("Material"), QStringLiteral("Qty"), QStringLiteral("Unit")};
}

QStringList materialCells(const MaterialRow &row)
{
    return {row.material, row.qty, row.unit};
}

QStringList ingredientsHeader()
{
    return {QStringLiteral("Date"), QStringLiteral("Material"), QStringLiteral("Qty"), QStringLiteral("Unit")};
}

QStringList ingredientCells(const IngredientRow &row)
{
    return {row.date, row.itemName, row.qty, row.unit};
}

QList<QStringList> materialsExportRows(const QList<MaterialRow> &rows)
{
    QList<QStringList> out;
    // One extra slot for the header row that goes in ahead of the data.
    out.reserve(rows.size() + 1);
    out << materialsHeader();
    for (const MaterialRow &row : rows)
        out << materialCells(row);
    return out;
}

QList<QStringList> ingredientsExportRows(const QList<IngredientRow> &rows)
{
    QList<QStringList> out;
    // One extra slot here too, for the ingredients header.
    out.reserve(rows.size() + 1);
    out << ingredientsHeader();
    for (const IngredientRow &row : rows)
        out << ingredientCells(row);
    return out;
}

QString suggestedName(const QString &prefix, const QDateTime &now)
{
    // Digits only, whatever the system's locale.
    return prefix + now.toString(QStringLiteral("yyyyMMdd_HHmm"));
}

QString countsLine(qsizetype materials, qsizetype picks)
{
    // QString::number writes the counts as plain decimal digits, for example "Materials: 3, Picks:
    // 120".
    return QStringLiteral("Materials: ") + QString::number(materials) + QStringLiteral(", Picks: ")
           + QString::number(picks);
}

// Debug messages of this category are off by default.
Q_LOGGING_CATEGORY(lcMaterialHistory, "canteen.materialhistory", QtInfoMsg)

void reportCounts(qsizetype materials, qsizetype picks)
{
    // qCDebug builds and streams countsLine only when the category's debug level is enabled, and
    // noquote keeps the text free of added quotation marks.
    qCDebug(lcMaterialHistory).noquote() << countsLine(materials, picks);
}

} // namespace materialhistory
