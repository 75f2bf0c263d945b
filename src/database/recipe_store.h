#pragma once

#include "core/recipe.h"
#include "core/usage.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <functional>
#include <optional>

// The recipes table, and the reads that put production, recipes and the ingredient issue side
// by side.
namespace RecipeStore {

// A recipe line as the editor shows it: the material as it is now (nothing once deleted).
struct ShownLine {
    recipe::Line line;
    std::optional<recipe::Material> material;
};

// The recipe of `product`, in the order its lines were saved. Throws DbError.
QList<ShownLine> load(qint64 product);
// Replaces the recipe of `product` with `lines` (no lines: no recipe), in one transaction.
// Throws DbError, and then the recipe is as it was.
void save(qint64 product, const QList<recipe::Line> &lines);

// Every material (id, name, unit), on `db`. Throws DbError.
QList<recipe::Material> materials(const QSqlDatabase &db);

// What "From today's production" proposes for `day`: its production entries times their recipes,
// booked on `date` (the issue screen's date text), read on the program's connection. The names of
// the products made without a recipe come in `withoutRecipe`. Throws DbError.
recipe::Proposal propose(const QDate &day, const QString &date, QStringList *withoutRecipe);

// Production and issue of the days `from` to `to` (both included), with the recipes, materials
// and product names, read on `db` as of one moment through the indexed day columns. `stop` is
// asked between the reads (it throws to stop). Throws DbError.
usage::Inputs readUsage(const QSqlDatabase &db, const QDate &from, const QDate &to,
                        const std::function<void()> &stop = {});

// The statements readUsage runs, for the benchmarks' bare read: the two ranges of days, and the
// materials, products and recipes it reads whole (small tables, whatever the history's age).
QString productionStatement();
QString issueStatement();
QStringList wholeTableStatements();

} // namespace RecipeStore
