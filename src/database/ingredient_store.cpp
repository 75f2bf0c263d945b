#include "ingredient_store.h"

#include "core/numtext.h"
#include "db_helper.h"

#include <QSqlError>
#include <QSqlQuery>

namespace IngredientStore {

namespace {

QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError().text());
    return query;
}

void run(QSqlQuery &query, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, params[i]);
    if (!query.exec())
        throw DbError(query.lastError().text());
}

QString textAt(const QSqlQuery &query, int column)
{
    const QVariant v = query.value(column);
    return v.isNull() ? QString() : v.toString();
}

} // namespace

QList<ingredientissue::Outcome> submit(const QList<ingredientissue::Line> &lines)
{
    using ingredientissue::Outcome;
    DbTransaction transaction;
    const QSqlDatabase db = DBHelper::database();
    // The material list is newest first; its first match is the newest row.
    QSqlQuery find = prepared(
        db, QStringLiteral("SELECT id, qty FROM materials WHERE material = ? AND unit = ? ORDER BY id DESC LIMIT 1"));
    QSqlQuery update = prepared(db, QStringLiteral("UPDATE materials SET qty = ? WHERE id = ?"));
    QSqlQuery insert =
        prepared(db, QStringLiteral("INSERT INTO ingredients (item_name, qty, unit, date) VALUES (?, ?, ?, ?)"));

    ingredientissue::StockTally tally;
    QList<Outcome> outcomes;
    outcomes.reserve(lines.size());
    for (const ingredientissue::Line &line : lines) {
        run(find, {line.itemName, line.unit});
        Outcome outcome = Outcome::WrittenWithoutStock;
        if (find.next()) {
            const qint64 id = find.value(0).toLongLong();
            const double stored = numtext::toReal(find.value(1), 0.0);
            find.finish();
            const ingredientissue::StockTally::Check check = tally.take(id, stored, line.qty);
            outcome = check.outcome;
            if (outcome == Outcome::Written)
                run(update, {check.remainder, id});
        } else if (find.lastError().isValid()) {
            throw DbError(find.lastError().text());
        }
        if (outcome == Outcome::Written || outcome == Outcome::WrittenWithoutStock)
            run(insert, {line.itemName, line.qty, line.unit, line.date});
        outcomes << outcome;
    }
    transaction.commit();
    return outcomes;
}

QString materialsStatement()
{
    return QStringLiteral("SELECT material, qty, unit FROM materials ORDER BY id DESC");
}

QString ingredientsStatement()
{
    // Ordered by the date text as stored: "31/01/2025" comes before "01/02/2025".
    return QStringLiteral("SELECT date, item_name, qty, unit FROM ingredients ORDER BY date DESC");
}

materialhistory::History loadHistory(const QSqlDatabase &db)
{
    materialhistory::History history;
    {
        QSqlQuery query = prepared(db, materialsStatement());
        run(query, {});
        while (query.next())
            history.materials.append({textAt(query, 0), numtext::plain(query.value(1)), textAt(query, 2)});
        if (query.lastError().isValid())
            throw DbError(query.lastError().text());
    }
    {
        QSqlQuery query = prepared(db, ingredientsStatement());
        run(query, {});
        while (query.next())
            history.ingredients.append(
                {textAt(query, 0), textAt(query, 1), numtext::plain(query.value(2)), textAt(query, 3)});
        if (query.lastError().isValid())
            throw DbError(query.lastError().text());
    }
    return history;
}

} // namespace IngredientStore
