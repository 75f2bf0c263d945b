#pragma once

#include "engine.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>

// Moving a canteen that kept its figures in the SQLite file to a server: every row of the file
// is copied to an empty server database in one server transaction, then, still inside it, what the
// server holds is compared with the file; the transaction is committed only when nothing differs.
namespace CopyToServer {

enum class Stage {
    Preparing, // an older file brought up to date in a temporary copy (rows prepared)
    Copying,   // rows sent to the server
    Checking,  // rows read back from the server and compared with the file
};

// "Preparing the file", "Copying" or "Comparing", as the operator is told.
QString stageName(Stage stage);

// `done` of `total` rows of `stage`; called on the copying thread, often (every few hundred rows).
using Progress = std::function<void(Stage stage, qint64 done, qint64 total)>;

// One money or stock column's total on both sides, as exact decimal texts ("1234.5"): each stored
// real counts as the shortest decimal that reads back as exactly that real, and these decimals are
// added without rounding, on the file's side by this program and on the server's by the server
// itself (sum of each value's text as a numeric). A real that differs in its last bit gives another
// total.
struct ColumnSum {
    QString column;
    QString inFile;
    QString onServer;
};

struct TableCheck {
    QString table;
    qint64 rowsInFile = 0;
    qint64 rowsOnServer = -1; // -1: not counted (the copy ended before)
    QList<ColumnSum> sums;
    // Every row read back from the server equals the file's, value by value (texts exactly, reals
    // bit for bit, NULL apart from an empty text); empty when so, else the first difference.
    QString rowDifference;
    bool rowsCompared = false;
    bool matches() const;
};

struct Result {
    bool ok = false;
    // One line for the operator: what was copied where, or why nothing was kept.
    QString message;
    // Table by table, once the copy got as far as comparing (empty before that).
    QList<TableCheck> tables;
    qint64 rows = 0; // rows copied (on success) or in the file
    // The comparison as a plain-text table, one line per money or stock column.
    QString printable() const;
};

// Copies the SQLite database at `file` to the server database `target`, which must be empty: it
// may hold neither this program's tables nor any rows at all (it is refused, untouched, if it does).
// The schema is made on the server by the program's own schema code, the rows are copied with
// their ids, every id sequence is moved past the highest id the file ever gave (so the next bill
// saved on the server gets a new id), the day columns come with the rows, the counts of listed
// bills and of production entries are made on the server from the rows copied and must equal the
// file's own (the server's triggers keep them from then on), and then every table is compared: row
// counts, the exact totals of every money and stock column, and every row value by value. Any difference, a refusal by
// the server, an error or a stop rolls the whole transaction back: nothing is kept and `message` says why.
//
// The file is only ever read, in one read transaction (a consistent picture even while the
// program writes to it). A file of an older schema version is first brought up to date in a
// temporary copy, never in place; one of a newer version is refused.
//
// Runs on the calling thread with connections of its own (a worker thread may call it while the
// window shows `progress`). Setting `*stop` ends it at the next batch of rows, with nothing kept.
// Never throws.
Result copy(const QString &file, const ServerAddress &target, const Progress &progress = {},
            const std::atomic<bool> *stop = nullptr);

} // namespace CopyToServer
