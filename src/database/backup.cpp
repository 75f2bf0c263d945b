#include "backup.h"

#include "core/private_files.h"
#include "db_helper.h"
#include "platform/files/file_sync.h"

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTime>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sqlite3.h>

namespace Backup {

namespace {

const QString kPrefix = QStringLiteral("canteen_db-");
constexpr int kDailyKept = 14;
constexpr int kMonthsKept = 12;
// Pages copied while the source is held; a writer waits at most for one batch (4 MB).
constexpr int kPagesPerStep = 1024;
// Batches in a row that do not bring the copy nearer its end before the rest goes in one step.
constexpr int kBatchesBeforeOneStep = 8;

std::function<void(const char *)> &stepHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

void step(const char *name)
{
    if (stepHook())
        stepHook()(name);
}

// A connection of its own for one job, on whatever thread runs it.
class Scratch {
public:
    explicit Scratch(const QString &path, bool readOnly = true)
        : m_name(QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        m_open = db.open();
        if (!m_open)
            m_error = DbError(db.lastError()).text();
    }
    ~Scratch()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// The online backup API is used only when the Qt driver runs on the SQLite this program links;
// two SQLite copies in one process would not see each other's file locks.
bool directSqlite()
{
#ifdef CANTEEN_DIRECT_SQLITE
    static QMutex mutex;
    static int known = -1;
    QMutexLocker lock(&mutex);
    if (known < 0) {
        Scratch probe(QStringLiteral(":memory:"), false);
        QSqlQuery q(probe.db());
        known = q.exec(QStringLiteral("SELECT sqlite_source_id()")) && q.next()
                && q.value(0).toString() == QString::fromLatin1(sqlite3_sourceid());
    }
    return known == 1;
#else
    return false;
#endif
}

QString sqliteError(sqlite3 *db, int rc)
{
    return DbError::fromSqlite(rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))).text();
}

// Page batches with a pause between them. SQLite starts the copy over by itself when another
// connection writes in between; when the writes come so often that the fewest pages left has
// not shrunk for a few batches, the rest goes in one step (a writer then waits for that step).
QString onlineBackup(const QString &source, const QString &target)
{
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    const auto closeBoth = [&] {
        sqlite3_close_v2(src);
        sqlite3_close_v2(dst);
    };
    int rc = sqlite3_open_v2(source.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        const QString e = sqliteError(src, rc);
        closeBoth();
        return e;
    }
    sqlite3_busy_timeout(src, 5000);
    rc = sqlite3_open_v2(target.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString e = sqliteError(dst, rc);
        closeBoth();
        return e;
    }
    // The copy commits in the last step, while the source is still held: without a journal and
    // without waiting for the disk there, so a writer does not wait for the whole file to reach
    // the disk. The file is unfinished work until it is checked, flushed and renamed.
    sqlite3_exec(dst, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup *job = sqlite3_backup_init(dst, "main", src, "main");
    if (!job) {
        const QString e = sqliteError(dst, sqlite3_errcode(dst));
        closeBoth();
        return e;
    }
    QElapsedTimer timer;
    timer.start();
    int fewestLeft = -1;
    int batchesWithoutProgress = 0;
    for (;;) {
        const bool oneStep = batchesWithoutProgress >= kBatchesBeforeOneStep || timer.elapsed() > 60000;
        rc = sqlite3_backup_step(job, oneStep ? -1 : kPagesPerStep);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_OK) {
            const int left = sqlite3_backup_remaining(job);
            if (fewestLeft < 0 || left < fewestLeft) {
                fewestLeft = left;
                batchesWithoutProgress = 0;
            } else {
                ++batchesWithoutProgress;
            }
        }
        if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            QThread::msleep(rc == SQLITE_OK ? 2 : 20);
            continue;
        }
        break;
    }
    sqlite3_backup_finish(job);
    const int final = sqlite3_errcode(dst);
    const QString e = (rc == SQLITE_DONE && final == SQLITE_OK) ? QString() : sqliteError(dst, rc);
    closeBoth();
    return e;
}

QString vacuumInto(const QString &source, const QString &target)
{
    Scratch scratch(source);
    if (!scratch.isOpen())
        return scratch.error();
    QSqlQuery q(scratch.db());
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(target);
    if (!q.exec())
        return DbError(q.lastError()).text();
    return QString();
}

bool replaceFile(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    return !ec;
}

std::optional<QDate> dateOf(const QString &fileName, bool dailyOnly)
{
    static const QRegularExpression pattern(QStringLiteral("^canteen_db-(\\d{4}-\\d{2}-\\d{2})(-[A-Za-z0-9-]+)?\\.db$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch() || (dailyOnly && m.capturedLength(2) > 0))
        return std::nullopt;
    const QDate d = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

int billsIn(const QString &path)
{
    Scratch scratch(path);
    if (!scratch.isOpen())
        return -1;
    QSqlQuery q(scratch.db());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM invoices")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

QMutex &backgroundMutex()
{
    static QMutex m;
    return m;
}
QThread *&backgroundThread()
{
    static QThread *t = nullptr;
    return t;
}

} // namespace

QString folder()
{
    return QFileInfo(DBHelper::databasePath()).absolutePath() + QStringLiteral("/backups");
}

QString fileNameFor(const QDate &day)
{
    return kPrefix + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".db");
}

QList<Copy> list(bool countBills)
{
    QList<Copy> copies;
    const QFileInfoList files = QDir(folder()).entryInfoList({kPrefix + QStringLiteral("*.db")}, QDir::Files);
    for (const QFileInfo &file : files) {
        const std::optional<QDate> day = dateOf(file.fileName(), false);
        if (!day)
            continue;
        Copy c;
        c.path = file.absoluteFilePath();
        c.date = *day;
        c.size = file.size();
        c.bills = countBills ? billsIn(c.path) : -1;
        copies.append(c);
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) {
        if (a.date != b.date)
            return a.date > b.date;
        return QFileInfo(a.path).lastModified() > QFileInfo(b.path).lastModified();
    });
    return copies;
}

std::optional<Copy> newest()
{
    for (const Copy &c : list(false)) {
        if (checkCopy(c.path).isEmpty())
            return c;
    }
    return std::nullopt;
}

QString checkCopy(const QString &path)
{
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return QStringLiteral("the file is empty or missing");
    Scratch scratch(path);
    if (!scratch.isOpen())
        return scratch.error();
    QSqlQuery q(scratch.db());
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next())
        return DbError(q.lastError()).text();
    if (q.value(0).toString() != QLatin1String("ok"))
        return QStringLiteral("the copy is damaged: ") + q.value(0).toString();
    q.finish();
    // The tables and columns the program cannot work without.
    static const QList<QPair<QString, QStringList>> kNeeded = {
        {QStringLiteral("products"), {QStringLiteral("id"), QStringLiteral("product_name"), QStringLiteral("qty"),
                                      QStringLiteral("price")}},
        {QStringLiteral("product_history"), {QStringLiteral("product_id"), QStringLiteral("qty_added")}},
        {QStringLiteral("invoices"), {QStringLiteral("id"), QStringLiteral("invoice_no"), QStringLiteral("date"),
                                      QStringLiteral("total_amount"), QStringLiteral("status")}},
        {QStringLiteral("invoice_items"), {QStringLiteral("invoice_id"), QStringLiteral("product_name"),
                                           QStringLiteral("qty"), QStringLiteral("amount")}},
        {QStringLiteral("expenses"), {QStringLiteral("amount")}},
        {QStringLiteral("materials"), {QStringLiteral("material"), QStringLiteral("qty")}},
        {QStringLiteral("ingredients"), {QStringLiteral("item_name"), QStringLiteral("qty")}},
        {QStringLiteral("purchases"), {QStringLiteral("supplier_name")}},
        {QStringLiteral("purchase_items"), {QStringLiteral("purchase_id"), QStringLiteral("material_id")}},
        {QStringLiteral("users"), {QStringLiteral("username"), QStringLiteral("password")}},
    };
    for (const auto &[table, columns] : kNeeded) {
        QSqlQuery info(scratch.db());
        if (!info.exec(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")")))
            return DbError(info.lastError()).text();
        QStringList have;
        while (info.next())
            have << info.value(1).toString();
        for (const QString &column : columns) {
            if (!have.contains(column))
                return QStringLiteral("it is not a canteen database (no ") + table + QLatin1Char('.') + column
                       + QLatin1Char(')');
        }
    }
    return QString();
}

Result copyDatabase(const QString &source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!PrivateFiles::createEmptyIfMissing(part))
        return {QStringLiteral("Cannot write ") + part, QString()};
    const QString error = directSqlite() ? onlineBackup(source, part) : vacuumInto(source, part);
    QString bad = error;
    if (bad.isEmpty())
        bad = checkCopy(part);
    if (!bad.isEmpty()) {
        QFile::remove(part);
        return {bad, QString()};
    }
    // What was written reaches the disk before the rename that makes it count.
    FileSync::toDisk(part);
    if (!replaceFile(part, target)) {
        QFile::remove(part);
        return {QStringLiteral("Cannot write ") + target, QString()};
    }
    PrivateFiles::tighten(target);
    return {QString(), target};
}

Result backUpNow(const QDate &today)
{
    if (!PrivateFiles::makeFolder(folder()))
        return {QStringLiteral("Cannot create the folder ") + folder(), QString()};
    const Result r = copyDatabase(DBHelper::databasePath(), folder() + QLatin1Char('/') + fileNameFor(today));
    if (r.ok())
        prune(today);
    return r;
}

Result backUpTo(const QString &target, const QDate &today)
{
    return copyDatabase(DBHelper::databasePath(), QDir(target).filePath(fileNameFor(today)));
}

Result dailyIfMissing(const QDate &today)
{
    if (QFile::exists(folder() + QLatin1Char('/') + fileNameFor(today)))
        return {};
    if (!QFileInfo(DBHelper::databasePath()).isFile())
        return {};
    return backUpNow(today);
}

Result atClose(const QDate &today)
{
    if (!DBHelper::isOpen() || !QFileInfo(DBHelper::databasePath()).isFile())
        return {};
    return backUpNow(today);
}

void startDailyInBackground(const QDate &today)
{
    QMutexLocker lock(&backgroundMutex());
    if (backgroundThread() && backgroundThread()->isRunning())
        return;
    delete backgroundThread();
    backgroundThread() = QThread::create([today] { dailyIfMissing(today); });
    backgroundThread()->start(QThread::LowPriority);
}

void waitForBackground()
{
    QMutexLocker lock(&backgroundMutex());
    if (backgroundThread()) {
        backgroundThread()->wait();
        delete backgroundThread();
        backgroundThread() = nullptr;
    }
}

QList<QDate> keptDates(const QList<QDate> &dates, const QDate &today)
{
    QList<QDate> sorted = dates;
    std::sort(sorted.begin(), sorted.end(), std::greater<QDate>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<QDate> kept = sorted.mid(0, kDailyKept);
    for (int back = 0; back < kMonthsKept; ++back) {
        const QDate month = QDate(today.year(), today.month(), 1).addMonths(-back);
        for (const QDate &d : std::as_const(sorted)) {
            if (d.year() == month.year() && d.month() == month.month()) {
                if (!kept.contains(d))
                    kept.append(d);
                break; // the newest of that month
            }
        }
    }
    std::sort(kept.begin(), kept.end(), std::greater<QDate>());
    return kept;
}

void prune(const QDate &today)
{
    QList<QDate> dates;
    QList<QPair<QDate, QString>> files;
    for (const QFileInfo &file : QDir(folder()).entryInfoList({kPrefix + QStringLiteral("*.db")}, QDir::Files)) {
        if (const std::optional<QDate> d = dateOf(file.fileName(), true)) {
            dates << *d;
            files.append({*d, file.absoluteFilePath()});
        }
    }
    const QList<QDate> kept = keptDates(dates, today);
    for (const auto &[date, path] : std::as_const(files)) {
        if (!kept.contains(date))
            QFile::remove(path);
    }
}

namespace {

// What tells whether the database file was written to: SQLite's change counter in its header,
// which every committed write moves on, and its size.
QByteArray fileState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray header = file.read(100);
    return header.mid(24, 4) + QByteArray::number(file.size());
}

} // namespace

PreparedRestore prepareRestore(const QString &path, const QDate &today)
{
    PreparedRestore prepared;
    const QString bad = checkCopy(path);
    if (!bad.isEmpty()) {
        prepared.result = {QStringLiteral("This copy cannot be restored: ") + bad, QString()};
        return prepared;
    }

    const QString live = DBHelper::databasePath();
    if (!PrivateFiles::makeFolder(folder())) {
        prepared.result = {QStringLiteral("Cannot create the folder ") + folder(), QString()};
        return prepared;
    }
    const QString stamp = today.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-')
                          + QTime::currentTime().toString(QStringLiteral("HHmmss"));
    // Taken before the copy: a write that lands while it is made shows as a change.
    prepared.liveState = fileState(live);
    // The database being replaced is kept first: through the online backup when it can be read,
    // else as the file it is, so that nothing is ever thrown away.
    QString kept;
    if (QFileInfo(live).isFile() && QFileInfo(live).size() > 0) {
        if (checkCopy(live).isEmpty()) {
            const Result r = copyDatabase(live, folder() + QLatin1Char('/') + kPrefix + stamp + QStringLiteral("-before-restore.db"));
            if (!r.ok()) {
                prepared.result = {QStringLiteral("The current database could not be backed up: ") + r.error, QString()};
                return prepared;
            }
            kept = r.path;
        } else {
            kept = folder() + QLatin1Char('/') + kPrefix + stamp + QStringLiteral("-unreadable.db");
            if (!QFile::copy(live, kept)) {
                prepared.result = {QStringLiteral("The current database could not be kept: cannot write ") + kept,
                                   QString()};
                return prepared;
            }
            PrivateFiles::tighten(kept);
        }
    } else if (QFileInfo(live).isDir()) {
        // A folder in the database's place is moved aside whole when the copy takes its place.
        kept = folder() + QLatin1Char('/') + kPrefix + stamp + QStringLiteral("-folder");
    }
    prepared.result.path = kept;
    step("backed-up");

    // The new file is written whole under another name, then takes the database's name in one
    // rename: a crash before it leaves the old database, after it the new one.
    const QString incoming = live + QStringLiteral(".restoring");
    QFile::remove(incoming);
    if (!QFile::copy(path, incoming)) {
        QFile::remove(incoming);
        prepared.result.error = QStringLiteral("Cannot write ") + incoming;
        return prepared;
    }
    PrivateFiles::tighten(incoming);
    FileSync::toDisk(incoming);
    if (!checkCopy(incoming).isEmpty()) {
        QFile::remove(incoming);
        prepared.result.error = QStringLiteral("The copy changed while it was read; nothing was restored");
        return prepared;
    }
    prepared.incoming = incoming;
    step("copied");
    return prepared;
}

Result finishRestore(const PreparedRestore &prepared)
{
    if (!prepared.result.ok())
        return prepared.result;
    const QString kept = prepared.result.path;
    const QString live = DBHelper::databasePath();
    if (fileState(live) != prepared.liveState) {
        abandonRestore(prepared);
        return {QStringLiteral("The database changed while the restore was prepared; nothing was restored"), kept};
    }
    DBHelper::close();
    // A journal beside the database belongs to the old file and must not be played into the new.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(live + QLatin1String(suffix));
    if (QFileInfo(live).isDir() && (kept.isEmpty() || !replaceFile(live, kept))) {
        QFile::remove(prepared.incoming);
        return {QStringLiteral("Cannot move the folder ") + live + QStringLiteral(" aside"), kept};
    }
    if (!replaceFile(prepared.incoming, live)) {
        QFile::remove(prepared.incoming);
        return {QStringLiteral("Cannot replace ") + live, kept};
    }
    FileSync::toDisk(QFileInfo(live).absolutePath());
    step("renamed");
    try {
        DBHelper::database();
    } catch (const DbError &e) {
        return {e.text(), kept};
    }
    return {QString(), kept};
}

void abandonRestore(const PreparedRestore &prepared)
{
    if (!prepared.incoming.isEmpty())
        QFile::remove(prepared.incoming);
}

Result restore(const QString &path, const QDate &today)
{
    return finishRestore(prepareRestore(path, today));
}

void setStepHookForTesting(std::function<void(const char *)> hook)
{
    stepHook() = std::move(hook);
}

} // namespace Backup
