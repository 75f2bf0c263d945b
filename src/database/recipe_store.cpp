/*
 * Reads and writes the recipes table, and gathers on one connection what a day's proposal or a
 * usage report needs: production per product, recipe lines per product, materials and product
 * names. The private helpers each read one table whole into a list or a hash keyed by id, and
 * load, propose and readUsage combine them. propose multiplies one day's production by the recipes
 * and books the result on the given date text. readUsage makes the same reads inside one
 * ReadMoment, so no save lands between them, and calls stop between the reads.
 */
#include "recipe_store.h"

#include "db_error.h"
#include "db_helper.h"
#include "engine.h"
#include "read_moment.h"
#include "row_cursor.h"

#include <QSqlError>
#include <QSqlQuery>

namespace RecipeStore {

namespace {

// wholeTableStatements hands out these same three texts, so the benchmarks' bare read runs exactly
// what the loads run; ordering recipes by id keeps each product's lines in their saved order.
const char *const kRecipes = "SELECT product_id, material_id, qty FROM recipes ORDER BY id";
const char *const kProducts = "SELECT id, product_name FROM products";
const char *const kMaterials = "SELECT id, material, unit FROM materials ORDER BY id";

// Column 0 is the product, 1 the material, 2 the quantity; a product with no recipe lines gets no
// entry.
QHash<qint64, QList<recipe::Line>> allRecipes(const QSqlDatabase &db)
{
    QHash<qint64, QList<recipe::Line>> out;
    RowCursor rows(db, QString::fromLatin1(kRecipes));
    while (rows.next())
        out[rows.integer(0)].append({rows.integer(1), rows.real(2)});
    return out;
}

QHash<qint64, QString> productNames(const QSqlDatabase &db)
{
    QHash<qint64, QString> out;
    RowCursor rows(db, QString::fromLatin1(kProducts));
    while (rows.next())
        out.insert(rows.integer(0), rows.text(1).toString());
    return out;
}

// QHash::insert replaces, so if a material id appeared twice the later row would be the one kept.
QHash<qint64, recipe::Material> byId(const QList<recipe::Material> &materials)
{
    QHash<qint64, recipe::Material> out;
    for (const recipe::Material &m : materials)
        out.insert(m.id, m);
    return out;
}

// `from` and `to` are Julian day numbers and BETWEEN includes both ends; a row without a product
// id is skipped rather than tallied.
void production(const QSqlDatabase &db, qint64 from, qint64 to, recipe::ProductionTally &tally)
{
    RowCursor rows(db, productionStatement(), {from, to});
    while (rows.next()) {
        if (!rows.isNull(0))
            tally.add(rows.integer(0), rows.real(1));
    }
}

} // namespace

QString productionStatement()
{
    return QStringLiteral("SELECT product_id, qty_added FROM product_history WHERE day BETWEEN ? AND ?");
}

QString issueStatement()
{
    return QStringLiteral("SELECT item_name, unit, qty FROM ingredients WHERE day BETWEEN ? AND ?");
}

QStringList wholeTableStatements()
{
    return {QString::fromLatin1(kMaterials), QString::fromLatin1(kProducts), QString::fromLatin1(kRecipes)};
}

// A line whose material id is no longer among the materials keeps its material empty, which is how
// the editor knows it was deleted.
QList<ShownLine> load(qint64 product)
{
    const QSqlDatabase db = DBHelper::database();
    const QHash<qint64, recipe::Material> known = byId(materials(db));
    QList<ShownLine> out;
    RowCursor rows(db, QStringLiteral("SELECT material_id, qty FROM recipes WHERE product_id = ? ORDER BY id"),
                   {product});
    while (rows.next()) {
        ShownLine shown{{rows.integer(0), rows.real(1)}, std::nullopt};
        if (const auto m = known.constFind(shown.line.materialId); m != known.cend())
            shown.material = *m;
        out.append(shown);
    }
    return out;
}

// The delete and the inserts share one DbTransaction, so a failing insert leaves the old recipe in
// place; with no lines only the delete runs and the product has no recipe.
void save(qint64 product, const QList<recipe::Line> &lines)
{
    DbTransaction transaction;
    DBHelper::exec(QStringLiteral("DELETE FROM recipes WHERE product_id = ?"), {product});
    QSqlQuery insert(DBHelper::database());
    if (!insert.prepare(QStringLiteral("INSERT INTO recipes (product_id, material_id, qty) VALUES (?, ?, ?)")))
        throw DbError(insert.lastError());
    for (const recipe::Line &line : lines) {
        // The statement is prepared once, and all three values are bound again for each line.
        insert.bindValue(0, product);
        insert.bindValue(1, line.materialId);
        insert.bindValue(2, line.qty);
        if (!insert.exec())
            throw DbError(insert.lastError());
    }
    transaction.commit();
}

QList<recipe::Material> materials(const QSqlDatabase &db)
{
    QList<recipe::Material> out;
    RowCursor rows(db, QString::fromLatin1(kMaterials));
    while (rows.next())
        out.append({rows.integer(0), rows.text(1).toString(), rows.text(2).toString()});
    return out;
}

recipe::Proposal propose(const QDate &day, const QString &date, QStringList *withoutRecipe)
{
    const QSqlDatabase db = DBHelper::database();
    recipe::ProductionTally tally;
    // The same day as both ends of the range, so only that day's production counts.
    production(db, day.toJulianDay(), day.toJulianDay(), tally);
    const recipe::Expected expected = recipe::expected(tally.products(), allRecipes(db));
    if (withoutRecipe) {
        const QHash<qint64, QString> names = productNames(db);
        withoutRecipe->clear();
        // A product missing from the products table is still named, e.g. id 42 as "ID 42".
        for (qint64 id : expected.withoutRecipe)
            withoutRecipe->append(names.value(id, QStringLiteral("ID ") + QString::number(id)));
    }
    return recipe::propose(expected, byId(materials(db)), date);
}

usage::Inputs readUsage(const QSqlDatabase &db, const QDate &from, const QDate &to, const std::function<void()> &stop)
{
    // `stop` may be empty; when set it ends the read by throwing, which also ends the ReadMoment.
    const auto check = [&stop] {
        if (stop)
            stop();
    };
    usage::Inputs in;
    // Begun before the first read and ended when readUsage returns or throws.
    ReadMoment moment(db);
    in.materials = materials(db);
    in.productNames = productNames(db);
    in.recipes = allRecipes(db);
    check();
    production(db, from.toJulianDay(), to.toJulianDay(), in.production);
    check();
    RowCursor rows(db, issueStatement(), {from.toJulianDay(), to.toJulianDay()});
    while (rows.next())
        in.issued.append({rows.text(0).toString(), rows.text(1).toString(), rows.real(2)});
    return in;
}

} // namespace RecipeStore
