#pragma once

#include "backup.h"
#include "engine.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Backups of a server's database, made by the server's own dump program in its custom format
// (pg_dump -Fc) and checked by reading the dump's table of contents back (pg_restore --list).
// The connection is handed over in the PG* environment of the programs, never a password on a
// command line: they read it from the same password file as the program.
namespace ServerDump {

// canteen_server-yyyy-MM-dd-HHmmss.dump
QString fileNameFor(const QDateTime &at);

// Dumps the database at `address` into `folder` as a new file named for `at`; the file is the
// owner's alone and takes its name only once pg_restore has read it whole. A missing program, a
// non-zero exit or a file that does not read back is a failure, and then no file is left.
// Takes as long as the dump does: call it on a worker.
Backup::Result dumpInto(const QString &folder, const ServerAddress &address, const QDateTime &at);

// Empty when `path` is a whole dump of a canteen database (its table of contents lists the
// bills' table data); else what is wrong.
QString check(const QString &path);

// The dumps in `folder`, newest first (their bills are not counted: -1).
QList<Backup::Copy> list(const QString &folder, const QDate &today);

// Tests point the two programs elsewhere (a missing one, or one that fails); empty restores them.
void setProgramsForTesting(const QString &dump, const QString &restore);

} // namespace ServerDump
