#pragma once

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The material and ingredient history as plain values: what the two tabs list and what their
// files hold. Every cell is the text of the stored value (quantities as plain number text).
namespace materialhistory {

struct MaterialRow {
    QString material;
    QString qty;
    QString unit;
};

struct IngredientRow {
    QString date;
    QString itemName;
    QString qty;
    QString unit;
};

// One load of both lists: materials newest first, ingredient rows by their date text descending.
struct History {
    QList<MaterialRow> materials;
    QList<IngredientRow> ingredients;
};

// File rows: the header ("Qty" where the screen says "Quantity"), then one row per loaded row.
QStringList materialsHeader();
QStringList materialCells(const MaterialRow &row);
QStringList ingredientsHeader();
QStringList ingredientCells(const IngredientRow &row);
QList<QStringList> materialsExportRows(const QList<MaterialRow> &rows);
QList<QStringList> ingredientsExportRows(const QList<IngredientRow> &rows);

// `prefix` followed by the local time as "yyyyMMdd_HHmm" (materials_report_20250305_1407).
QString suggestedName(const QString &prefix, const QDateTime &now);
inline QString materialsFileName(const QDateTime &now)
{
    return suggestedName(QStringLiteral("materials_report_"), now);
}
inline QString ingredientsFileName(const QDateTime &now)
{
    return suggestedName(QStringLiteral("ingredients_history_"), now);
}

// The diagnostic line after each load: "Materials: 3, Picks: 120".
QString countsLine(qsizetype materials, qsizetype picks);

// Where that line goes: a logging category that is off unless switched on (for example with
// QT_LOGGING_RULES="canteen.materialhistory.debug=true"), so the program writes nothing in
// normal use.
Q_DECLARE_LOGGING_CATEGORY(lcMaterialHistory)
void reportCounts(qsizetype materials, qsizetype picks);

} // namespace materialhistory
