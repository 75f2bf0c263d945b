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
// months, and restored so that a crash at any moment leaves one whole database.
namespace Backup {

struct Copy {
    QString path;
    QDate date;
    qint64 size = 0;
    int bills = -1; // invoices in the copy; -1 when it cannot be read
};

// Outcome of a backup or a restore: empty error on success.
struct Result {
    QString error;
    QString path; // the copy written (backups) or the copy the replaced database went to (restore)
    bool ok() const { return error.isEmpty(); }
};

QString folder();
QString fileNameFor(const QDate &day);

// The copies in the backups folder, newest first (bills counted when `countBills`).
QList<Copy> list(bool countBills = true);
std::optional<Copy> newest();

// Copies the database at `source` into `target` while other connections keep working: the copy
// goes page batch by page batch, so a writer waits at most for one batch. The copy is checked
// with integrity_check before it takes the target's name; a copy that fails is deleted.
Result copyDatabase(const QString &source, const QString &target);

// Today's copy of the live database into the backups folder (replacing an earlier one of today),
// then the old copies thinned out.
Result backUpNow(const QDate &today);
// The same into a folder the operator chose (a USB stick); nothing is thinned there.
Result backUpTo(const QString &folder, const QDate &today);
// Today's copy, unless one exists already; from the first sign-in of the day.
Result dailyIfMissing(const QDate &today);
// Today's copy when the program closes, if it ever opened its database.
Result atClose(const QDate &today);
// Starts dailyIfMissing on a thread of its own; waitForBackground() waits for it.
void startDailyInBackground(const QDate &today);
void waitForBackground();

// The dates among `dates` that the rotation keeps on `today`: the 14 newest, and the newest of
// each of the last 12 months.
QList<QDate> keptDates(const QList<QDate> &dates, const QDate &today);
// Deletes the copies that keptDates() does not keep.
void prune(const QDate &today);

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

// Tests stop a restore at a named step ("copied", "renamed") to play a crash there.
void setStepHookForTesting(std::function<void(const char *step)> hook);

} // namespace Backup

Q_DECLARE_METATYPE(Backup::PreparedRestore)
