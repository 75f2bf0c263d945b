#pragma once

#include <QDate>
#include <QList>
#include <QMetaType>
#include <QString>
#include <functional>
#include <optional>

// Copies of the canteen database kept beside it in "backups/", one per day as
// canteen_db-yyyy-MM-dd.db: made from the live file with SQLite's online backup (never a plain
// file copy), checked, thinned out to the last 14 days plus the last copy of each of the last 12
// months that have copies, and restored so that a crash at any moment leaves one whole database.
// A copy never replaces one that holds more rows: a day then has a second copy,
// canteen_db-yyyy-MM-dd-HHmmss.db. The folder and every copy are the owner's alone.
namespace Backup {

struct Copy {
    QString path;
    QDate date;
    qint64 size = 0;
    int bills = -1;          // invoices in the copy; -1 when it cannot be read
    bool afterToday = false; // dated after the day it was listed on: made under a wrong clock
};

// Outcome of a backup or a restore: empty error on success.
struct Result {
    QString error;
    QString path; // the copy written (backups) or the copy the replaced database went to (restore)
    // A backup kept beside this one because it holds more than the database did (then `path` has
    // a name of its own).
    QString keptBeside;
    bool ok() const { return error.isEmpty(); }
};

QString folder();
QString fileNameFor(const QDate &day);

// The copies in the backups folder, newest first (bills counted when `countBills`).
QList<Copy> list(const QDate &today, bool countBills = true);
// The copy a restore is offered from: the newest whole copy dated `today` or before (a copy
// dated later was made under a wrong clock); of several copies of one day, the fullest.
std::optional<Copy> newest(const QDate &today);
// Whether the backups folder holds any copy at all.
bool hasCopies();

// Rows in the tables that hold the canteen's work, in a fixed order; empty when the file cannot
// be read. A copy "holds less" than another when any of these tables has fewer rows in it.
QList<qint64> rowCounts(const QString &path);
bool holdsLess(const QList<qint64> &copy, const QList<qint64> &than);

// Copies the database at `source` into `target` while other connections keep working: the copy
// goes page batch by page batch, so a writer waits at most for one batch. The copy is checked
// with integrity_check before it takes the target's name; a copy that fails is deleted.
Result copyDatabase(const QString &source, const QString &target);

// Today's copy of the live database into the backups folder, then the old copies thinned out.
// It replaces the newest copy of today unless that one holds more; then both are kept.
Result backUpNow(const QDate &today);
// The same into a folder the operator chose (a USB stick); nothing is thinned there.
Result backUpTo(const QString &folder, const QDate &today);
// Today's copy, unless one exists already; from the first sign-in of the day.
Result dailyIfMissing(const QDate &today);
// Today's copy when the program closes, if it ever opened its database.
Result atClose(const QDate &today);
// Starts dailyIfMissing on a thread of its own; waitForBackground() waits for it. `failed` runs
// on the window thread with the result when the copy could not be made.
void startDailyInBackground(const QDate &today, std::function<void(const Result &)> failed = {});
void waitForBackground();

// The dates among `dates` that the rotation keeps on `today`. It counts copies, never
// calendar months back from `today`: of the dates up to `today`, the 14 newest and the newest
// of each of the 12 newest months among them; a date after `today` (a wrong clock, then or now)
// is always kept, and takes no place of the others.
QList<QDate> keptDates(const QList<QDate> &dates, const QDate &today);
// Deletes the copies of the days that keptDates() does not keep.
void prune(const QDate &today);

// What an interrupted backup or restore left behind (half-written copies, a restore's incoming
// file) is removed, and copies made by earlier versions are narrowed to the owner. Only while
// no backup or restore can be running: at start, holding the data folder.
void removeLeftovers();

// Whether a file is a whole canteen database: integrity_check passes and every table the
// program needs is there. Empty on success, else what is wrong.
QString checkCopy(const QString &path);

// Replaces the live database by the copy at `path`: the copy is checked first (a bad copy
// changes nothing); the live database is then backed up (or, when it cannot be read, kept as it
// is) and replaced through a rename, and the connection reopened. On the thread of the
// program's connection; the same as prepareRestore() followed by finishRestore().
Result restore(const QString &path, const QDate &today);

// A restore in two halves, so that the slow part (reading and checking whole files) runs off the
// window thread. A crash at any moment of either leaves one whole database.
struct PreparedRestore {
    Result result;        // an error: nothing to finish; else path: where the replaced database was kept
    QString incoming;     // the checked copy, beside the database, waiting to take its place
    QByteArray liveState; // the database file as it was when it was kept
};
// On any thread: checks the copy, keeps the current database, writes the incoming file and
// checks it again. Changes nothing the program reads.
PreparedRestore prepareRestore(const QString &path, const QDate &today);
// On the thread of the program's connection: puts the incoming file in the database's place and
// reopens the connection. Refused, with nothing changed, when the database was written to since
// it was kept (that backup would miss the change).
Result finishRestore(const PreparedRestore &prepared);
// Drops a prepared restore that will not be finished.
void abandonRestore(const PreparedRestore &prepared);

// Tests stop a backup or a restore at a named step to play a crash there: "part-written" (a
// backup's checked copy, before it takes its name), "backed-up", "copied", "renamed" (restore).
void setStepHookForTesting(std::function<void(const char *step)> hook);

} // namespace Backup

Q_DECLARE_METATYPE(Backup::PreparedRestore)
