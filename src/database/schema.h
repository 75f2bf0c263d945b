#pragma once

#include <QSqlDatabase>
#include <QString>
#include <exception>
#include <functional>

class Engine;

// The database's schema in numbered steps, the same on every engine; the engine records the
// version (SQLite's user_version, a one-row table on a server) and gives the dialect:
//   1  the eleven tables;
//   2  lookups by owner and number, the day of every dated row in an indexed column beside its
//      text, the count of bills the invoice report lists, kept by day and block of ids, and the
//      count of production entries by product;
//   3  the counter that saved each bill (empty for bills saved before), with an index that finds
//      the first and last name at once;
//   4  on a server, a notice to every listening counter when products or materials change.
//   5  the key each document was saved under (saved_documents), so that a save whose answer was
//      lost can be asked about and is never stored twice.
//   6  the day close's records, and a reorder level on each product and material.
//   7  recipes: what one unit of a product takes of each material.
// A database is brought up to date in one transaction held against every other writer: an interrupted upgrade leaves
// the file as it was and is done again on the next start, never half applied.
namespace Schema {

inline constexpr int kVersion = 7;

// Said when an upgrade was stopped on request: nothing of it was kept.
class Stopped : public std::exception {
public:
    const char *what() const noexcept override { return "Stopped"; }
};

// `done` of `total` rows prepared; answers false to stop the upgrade.
using Progress = std::function<bool(qint64 done, qint64 total)>;

int versionOf(QSqlDatabase &db);
// Whether the file must be upgraded before it is used (an older version, or none yet).
bool needsUpgrade(QSqlDatabase &db);
// Brings the file to kVersion. Throws DbError (nothing changed), Stopped, or DbError with
// newerText() for a file made by a newer program, which is never touched.
void bringUpToDate(QSqlDatabase &db, const Progress &progress = {});
// Makes the whole current schema on an empty database of `engine` inside a transaction the
// caller holds and ends (a copy to a server keeps the schema and its rows in one transaction).
void createWithin(QSqlDatabase &db, const Engine &engine);
// For the start, where the window thread shows the progress meanwhile: whether the file at
// `path` is there with an older schema and rows to prepare (read without changing anything),
// and the upgrade itself on a connection of the calling thread. upgradeFile answers the
// error's text (empty when done) and throws Stopped when asked to stop.
bool fileNeedsUpgrade(const QString &path);
QString upgradeFile(const QString &path, const Progress &progress);
// The refusal of a file whose schema is newer than this program knows.
QString newerText(int found);
// Counts the listed bills again from the rows (the upgrade does; tests compare).
void recountInvoiceTally(QSqlDatabase &db);
// The same for the production entries counted by product.
void recountProductionTally(QSqlDatabase &db);

} // namespace Schema
