#pragma once

#include "core/ingredient_issue.h"
#include "core/material_history.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The ingredient issue's writes and the material and ingredient history's reads.
namespace IngredientStore {

// Writes a submit as one document, in one transaction on the program's connection. For each
// line in order: the material is the newest one whose name and unit equal the line's exactly,
// read inside the transaction (so a purchase or an edit made since the screen loaded counts);
// the line may take what that stock, less what earlier lines of this submit took, allows, all
// worked out as exact decimals (0.1 and then 0.2 from 0.3 leave exactly 0). A line
// with too little stock is not written; a line without such a material is written without a
// stock change. Returns what became of each line, in order. Throws DbError, and then nothing of
// the submit remains.
// `key` (see DocumentKey) is stored with the submit; a submit already stored under that key is not
// written again: DocumentKey::AlreadySaved is thrown instead.
QList<ingredientissue::Outcome> submit(const QList<ingredientissue::Line> &lines, const QString &key = QString());

// The materials list of the history, newest first; also run bare by the benchmarks.
QString materialsStatement();

// The materials of the history, read on `db` (any open connection to the canteen database, on
// the thread that owns it). Throws DbError. The ingredient issues are read page by page.
QList<materialhistory::MaterialRow> loadMaterials(const QSqlDatabase &db);

} // namespace IngredientStore
