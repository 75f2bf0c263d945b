#pragma once

#include <QString>

// Statements a test needs that the two database engines write differently, one call each, so
// that one test body serves both. They act on the program's own connection (DBHelper).
namespace EngineStatements {

// Makes every INSERT into `table` fail with the database's error `words`, as a rule the owner
// of the database added would.
void refuseInserts(const QString &table, const QString &words);

// An expression giving the bytes a text `column` is stored as, to read back as another program
// would read the database.
QString storedBytes(const QString &column);

// What the database says when `sql` fails, as the program words it (DbError::text()); empty
// when the statement runs.
QString failureOf(const QString &sql);

} // namespace EngineStatements
