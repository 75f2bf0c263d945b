/*
 * Records a batch of ingredient issues in one transaction and lists the materials for the history.
 * For each line, submit finds the newest material row with the same name and unit. A StockTally
 * decides from that stock, less what earlier lines of the submit took, whether the line is
 * written. A written line lowers the material's quantity and adds an ingredients row. The document
 * key is checked before any write and claimed after the last line, then everything commits
 * together.
 */
#include "ingredient_store.h"

#include "core/numtext.h"
#include "day_columns.h"
#include "db_helper.h"
#include "document_key.h"
#include "row_cursor.h"

#include <QSqlError>
#include <QSqlQuery>

namespace IngredientStore {

namespace {

// Forward-only because each result is only stepped through once; a failed prepare throws DbError,
// so a caller never holds an unprepared query.
QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError().text());
    return query;
}

// Binds by position from 0 on each call, so one prepared query can be rerun for every line with
// fresh values.
void run(QSqlQuery &query, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, params[i]);
    if (!query.exec())
        throw DbError(query.lastError().text());
}

} // namespace

QList<ingredientissue::Outcome> submit(const QList<ingredientissue::Line> &lines, const QString &key)
{
    using ingredientissue::Outcome;
    // Opened before the key check so the check, every read and write, and the claim share one
    // transaction that a throw leaves uncommitted.
    DbTransaction transaction;
    const QSqlDatabase db = DBHelper::database();
    DocumentKey::refuseIfSaved(db, key);
    // The material list is newest first; its first match is the newest row. On a server it stays
    // locked until the submit ends, so another counter's issue waits and then reads what is left.
    QSqlQuery find = prepared(
        db, QStringLiteral("SELECT id, qty FROM materials WHERE material = ? AND unit = ? ORDER BY id DESC LIMIT 1")
                + DBHelper::engine()->lockForUpdate());
    QSqlQuery update = prepared(db, QStringLiteral("UPDATE materials SET qty = ? WHERE id = ?"));
    QSqlQuery insert =
        prepared(db, QStringLiteral("INSERT INTO ingredients (item_name, qty, unit, date, day) VALUES (?, ?, ?, ?, ?)"));

    ingredientissue::StockTally tally;
    QList<Outcome> outcomes;
    outcomes.reserve(lines.size());
    for (const ingredientissue::Line &line : lines) {
        run(find, {line.itemName, line.unit});
        // Kept when no material matches: the line is still inserted, and no stock changes.
        Outcome outcome = Outcome::WrittenWithoutStock;
        if (find.next()) {
            const qint64 id = find.value(0).toLongLong();
            const double stored = numtext::toReal(find.value(1), 0.0);
            // Releases the result so the same find can run again for the next line.
            find.finish();
            // Example: a stock of 0.3 with lines of 0.1 and then 0.2 gives remainders 0.2 and then
            // 0, each written back to that material's row.
            const ingredientissue::StockTally::Check check = tally.take(id, stored, line.qty);
            outcome = check.outcome;
            if (outcome == Outcome::Written)
                run(update, {check.remainder, id});
        } else if (find.lastError().isValid()) {
            throw DbError(find.lastError().text());
        }
        // Any other outcome, such as too little stock, inserts nothing for the line.
        if (outcome == Outcome::Written || outcome == Outcome::WrittenWithoutStock)
            run(insert, {line.itemName, line.qty, line.unit, line.date, DayColumns::dayOfStored(line.date)});
        outcomes << outcome;
    }
    // Runs after all lines, so a refused key throws before commit and none of the lines remain.
    DocumentKey::claimOrRefuse(db, key, DocumentKey::kIssue, 0);
    transaction.commit();
    return outcomes;
}

QString materialsStatement()
{
    return QStringLiteral("SELECT material, qty, unit FROM materials ORDER BY id DESC");
}

QList<materialhistory::MaterialRow> loadMaterials(const QSqlDatabase &db)
{
    QList<materialhistory::MaterialRow> materials;
    RowCursor rows(db, materialsStatement());
    // Quantity goes through numtext::plain; material and unit stay as stored text.
    while (rows.next())
        materials.append({rows.text(0).toString(), numtext::plain(rows.value(1)), rows.text(2).toString()});
    return materials;
}

} // namespace IngredientStore
