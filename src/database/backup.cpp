#include "backup.h"

#include "core/clock.h"
#include "core/private_files.h"
#include "db_helper.h"
#include "schema.h"
#include "server_dump.h"
#include "platform/files/file_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <QThread>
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

// A day's copies are canteen_db-yyyy-MM-dd.db and, where that one held more than a later copy,
// canteen_db-yyyy-MM-dd-HHmmss[-n].db. Other suffixes (a database kept before a restore) are not
// a day's copies and the rotation leaves them alone.
const QRegularExpression &namePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^canteen_db-(\\d{4}-\\d{2}-\\d{2})(-(\\d{6}(-\\d+)?)|-[A-Za-z0-9-]+)?\\.db$"));
    return pattern;
}

std::optional<QDate> dateOf(const QString &fileName, bool dailyOnly)
{
    const QRegularExpressionMatch m = namePattern().match(fileName);
    if (!m.hasMatch() || (dailyOnly && m.capturedLength(2) > 0 && m.capturedLength(3) == 0))
        return std::nullopt;
    const QDate d = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Orders a day's copies by when they were made: the plain name first, then by time and number.
QString orderInDay(const QString &fileName)
{
    const QRegularExpressionMatch m = namePattern().match(fileName);
    const QString time = m.captured(3);
    if (time.isEmpty())
        return QString();
    const qsizetype dash = time.indexOf(QLatin1Char('-'), 1);
    const QString hhmmss = dash < 0 ? time : time.left(dash);
    const int n = dash < 0 ? 1 : time.mid(dash + 1).toInt();
    return hhmmss + QString::number(n).rightJustified(6, QLatin1Char('0'));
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

// One backup at a time in this program: deciding which copy a new one may replace and the rename
// that follows must not interleave with another backup's.
QMutex &backupMutex()
{
    static QMutex m;
    return m;
}

constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

// The backups folder, owner-only from the call that makes it (never open to others for a moment),
// and narrowed when an earlier version made it wider.
bool makeBackupFolder()
{
    const QString path = folder();
    if (!QFileInfo(path).isDir()) {
        if (!PrivateFiles::makeFolder(QFileInfo(path).absolutePath()))
            return false;
        QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return PrivateFiles::makeFolder(path);
}

// A byte-for-byte copy, the owner's alone from its first byte and on the disk before it returns.
// Empty on success; a copy that fails is removed.
QString copyFile(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read ") + from;
    QFile::remove(to);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile))
        return QStringLiteral("Cannot write ") + to + QStringLiteral(": ") + out.errorString();
    QString error;
    while (error.isEmpty() && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            error = QStringLiteral("Cannot read ") + from;
        else if (out.write(chunk) != chunk.size())
            error = QStringLiteral("Cannot write ") + to + QStringLiteral(": ") + out.errorString();
    }
    if (error.isEmpty() && !out.flush())
        error = QStringLiteral("Cannot write ") + to + QStringLiteral(": ") + out.errorString();
    out.close();
    if (error.isEmpty() && !FileSync::toDisk(to))
        error = QStringLiteral("Cannot write ") + to + QStringLiteral(" to the disk");
    if (!error.isEmpty())
        QFile::remove(to);
    return error;
}

// A page-by-page copy of a database that keeps a write-ahead log says so in its header; a copy is
// a single file that is opened anywhere (a USB stick, read-only), so it keeps the rollback journal.
QString useRollbackJournal(const QString &path)
{
    Scratch scratch(path, false);
    if (!scratch.isOpen())
        return scratch.error();
    QSqlQuery q(scratch.db());
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !q.next())
        return DbError(q.lastError()).text();
    return QString();
}

// The checked copy of `source` at `part`: empty on success, else what is wrong (and no `part`).
QString writePart(const QString &source, const QString &part)
{
    QFile::remove(part);
    if (!PrivateFiles::createEmptyIfMissing(part))
        return QStringLiteral("Cannot write ") + part;
    QString bad = directSqlite() ? onlineBackup(source, part) : vacuumInto(source, part);
    if (bad.isEmpty())
        bad = useRollbackJournal(part);
    if (bad.isEmpty())
        bad = checkCopy(part);
    // What was written reaches the disk before a rename makes it count; a full disk may only
    // say so here.
    if (bad.isEmpty() && !FileSync::toDisk(part))
        bad = QStringLiteral("Cannot write ") + part + QStringLiteral(" to the disk");
    if (!bad.isEmpty())
        QFile::remove(part);
    return bad;
}

// The day's copies in `dir`, oldest first.
QStringList copiesOfDay(const QString &dir, const QDate &day)
{
    QStringList names;
    const QString stem = kPrefix + day.toString(QStringLiteral("yyyy-MM-dd"));
    for (const QString &name : QDir(dir).entryList({stem + QStringLiteral("*.db")}, QDir::Files)) {
        if (dateOf(name, true) == day)
            names << name;
    }
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return orderInDay(a) < orderInDay(b); });
    return names;
}

// A name of its own for a second copy of `day`, made now.
QString extraName(const QString &dir, const QDate &day)
{
    const QString stem = kPrefix + day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-')
                         + Clock::now().time().toString(QStringLiteral("HHmmss"));
    QString name = stem + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(dir + QLatin1Char('/') + name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".db");
    return name;
}

bool isServer()
{
    const std::shared_ptr<const Engine> engine = DBHelper::engine();
    return engine && engine->isServer();
}

// The server's database dumped into `dir`, named for `today` at the clock's time.
Result dumpServer(const QString &dir, const QDate &today)
{
    const std::optional<ServerAddress> address = DBHelper::engine()->serverAddress();
    return ServerDump::dumpInto(dir, address.value_or(ServerAddress()), QDateTime(today, Clock::now().time()));
}

QString serverBackupText()
{
    return QStringLiteral("The figures are kept on the database server: back them up on the server");
}

// The live database copied into `dir` as the copy of `day`. The newest copy of that day is
// replaced only by one that holds at least as much in every table; otherwise both are kept, so
// that a database emptied or cut short by accident never takes a good copy's place.
Result saveDaily(const QString &dir, const QDate &day)
{
    // The file on this PC is not where a server keeps the figures: a copy of it would be called
    // a backup and hold none of them.
    if (DBHelper::engine()->isServer())
        return {serverBackupText(), QString(), QString()};
    QMutexLocker lock(&backupMutex());
    const QString part = dir + QLatin1Char('/') + fileNameFor(day) + QStringLiteral(".part");
    const QString bad = writePart(DBHelper::databasePath(), part);
    if (!bad.isEmpty())
        return {bad, QString(), QString()};
    step("part-written");
    QString name = fileNameFor(day);
    QString keptBeside;
    const QStringList ofDay = copiesOfDay(dir, day);
    if (!ofDay.isEmpty()) {
        const QString latest = dir + QLatin1Char('/') + ofDay.last();
        if (holdsLess(rowCounts(part), rowCounts(latest))) {
            name = extraName(dir, day);
            keptBeside = latest;
        } else {
            name = ofDay.last();
        }
    }
    const QString target = dir + QLatin1Char('/') + name;
    if (!replaceFile(part, target)) {
        QFile::remove(part);
        return {QStringLiteral("Cannot write ") + target, QString(), QString()};
    }
    FileSync::toDisk(dir);
    return {QString(), target, keptBeside};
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

QList<Copy> list(const QDate &today, bool countBills)
{
    if (isServer())
        return ServerDump::list(folder(), today);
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
        c.afterToday = c.date > today;
        copies.append(c);
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) {
        if (a.date != b.date)
            return a.date > b.date;
        return QFileInfo(a.path).lastModified() > QFileInfo(b.path).lastModified();
    });
    return copies;
}

std::optional<Copy> newest(const QDate &today)
{
    // A server's dump is never put back by this program.
    if (isServer())
        return std::nullopt;
    const QList<Copy> copies = list(today, false);
    for (qsizetype i = 0; i < copies.size();) {
        // The whole copies of one day; the fullest of them, else the latest.
        const QDate day = copies[i].date;
        std::optional<Copy> best;
        qint64 bestRows = -1;
        for (; i < copies.size() && copies[i].date == day; ++i) {
            if (copies[i].afterToday || !checkCopy(copies[i].path).isEmpty())
                continue;
            qint64 rows = 0;
            for (qint64 n : rowCounts(copies[i].path))
                rows += n;
            if (rows > bestRows) {
                best = copies[i];
                bestRows = rows;
            }
        }
        if (best)
            return best;
    }
    return std::nullopt;
}

bool hasCopies()
{
    for (const QString &name : QDir(folder()).entryList({kPrefix + QStringLiteral("*.db")}, QDir::Files)) {
        if (dateOf(name, false))
            return true;
    }
    return false;
}

QList<qint64> rowCounts(const QString &path)
{
    // The tables of the canteen's work, each counted whole.
    static const char *const kTables[] = {"users",       "invoices",   "invoice_items",  "products",   "product_history",
                                          "purchases",   "purchase_items", "expenses",  "materials",  "ingredients",
                                          "day_closes",  "day_close_lines", "recipes"};
    Scratch scratch(path);
    if (!scratch.isOpen())
        return {};
    // A copy made before a table existed holds none of its rows.
    QSqlQuery names(scratch.db());
    if (!names.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return {};
    QSet<QString> present;
    while (names.next())
        present.insert(names.value(0).toString());
    QList<qint64> counts;
    for (const char *table : kTables) {
        if (!present.contains(QLatin1String(table))) {
            counts << 0;
            continue;
        }
        QSqlQuery q(scratch.db());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) || !q.next())
            return {};
        counts << q.value(0).toLongLong();
    }
    return counts;
}

bool holdsLess(const QList<qint64> &copy, const QList<qint64> &than)
{
    // A file that cannot be read holds nothing: less than any that can, not less than another
    // that cannot.
    if (than.isEmpty())
        return false;
    if (copy.size() != than.size())
        return true;
    for (qsizetype i = 0; i < copy.size(); ++i) {
        if (copy[i] < than[i])
            return true;
    }
    return false;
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
        {QStringLiteral("products"),
         {QStringLiteral("id"), QStringLiteral("product_name"), QStringLiteral("qty"), QStringLiteral("price")}},
        {QStringLiteral("product_history"), {QStringLiteral("product_id"), QStringLiteral("qty_added")}},
        {QStringLiteral("invoices"),
         {QStringLiteral("id"), QStringLiteral("invoice_no"), QStringLiteral("date"), QStringLiteral("total_amount"),
          QStringLiteral("status")}},
        {QStringLiteral("invoice_items"),
         {QStringLiteral("invoice_id"), QStringLiteral("product_name"), QStringLiteral("qty"),
          QStringLiteral("amount")}},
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
    const QString bad = writePart(source, part);
    if (!bad.isEmpty())
        return {bad, QString(), QString()};
    if (!replaceFile(part, target)) {
        QFile::remove(part);
        return {QStringLiteral("Cannot write ") + target, QString(), QString()};
    }
    return {QString(), target, QString()};
}

Result backUpNow(const QDate &today)
{
    if (!makeBackupFolder())
        return {QStringLiteral("Cannot create the folder ") + folder(), QString(), QString()};
    // A server's dumps are kept as made: how many to keep is the administrator's call.
    if (isServer())
        return dumpServer(folder(), today);
    const Result r = saveDaily(folder(), today);
    if (r.ok())
        prune(today);
    return r;
}

Result backUpTo(const QString &target, const QDate &today)
{
    if (isServer())
        return dumpServer(QDir(target).absolutePath(), today);
    return saveDaily(QDir(target).absolutePath(), today);
}

Result dailyIfMissing(const QDate &today)
{
    if (DBHelper::engine()->isServer())
        return {};
    if (QFile::exists(folder() + QLatin1Char('/') + fileNameFor(today)))
        return {};
    if (!QFileInfo(DBHelper::databasePath()).isFile())
        return {};
    return backUpNow(today);
}

Result atClose(const QDate &today)
{
    if (DBHelper::engine()->isServer())
        return {};
    if (!DBHelper::isOpen() || !QFileInfo(DBHelper::databasePath()).isFile())
        return {};
    return backUpNow(today);
}

void startDailyInBackground(const QDate &today, std::function<void(const Result &)> failed)
{
    QMutexLocker lock(&backgroundMutex());
    if (backgroundThread() && backgroundThread()->isRunning())
        return;
    delete backgroundThread();
    backgroundThread() = QThread::create([today, failed = std::move(failed)] {
        const Result r = dailyIfMissing(today);
        if (!r.ok() && failed && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [failed, r] { failed(r); }, Qt::QueuedConnection);
    });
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
    // Dated after today: the clock is wrong now or was when the copy was made. Either way
    // today's date says nothing about how old the copy is, so it is kept and not counted.
    QList<QDate> kept;
    QList<QDate> counted;
    for (const QDate &d : std::as_const(sorted))
        (d > today ? kept : counted).append(d);
    kept += counted.mid(0, kDailyKept);
    // The newest copy of each of the newest months that have copies.
    int months = 0;
    for (qsizetype i = 0; i < counted.size() && months < kMonthsKept; ++i) {
        const QDate &d = counted[i];
        if (i > 0 && counted[i - 1].year() == d.year() && counted[i - 1].month() == d.month())
            continue;
        ++months;
        if (!kept.contains(d))
            kept.append(d);
    }
    std::sort(kept.begin(), kept.end(), std::greater<QDate>());
    return kept;
}

void prune(const QDate &today)
{
    if (isServer())
        return;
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

void removeLeftovers()
{
    QFile::remove(DBHelper::databasePath() + QStringLiteral(".restoring"));
    const QDir dir(folder());
    if (!dir.exists())
        return;
    // Copies cut short by a crash or a full disk: never a copy, only space taken.
    for (const QString &name : dir.entryList({QStringLiteral("*.part"), QStringLiteral("*.part-journal"),
                                              QStringLiteral("*.part-wal"), QStringLiteral("*.part-shm")},
                                             QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
    PrivateFiles::makeFolder(folder());
    for (const QString &name : dir.entryList({kPrefix + QStringLiteral("*.db")}, QDir::Files))
        PrivateFiles::tighten(dir.filePath(name));
}

namespace {

// When a file's contents were last written, to the nanosecond where the system keeps it.
QByteArray writtenAt(const QString &path)
{
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()), ec);
    return ec ? QByteArray() : QByteArray::number(qint64(t.time_since_epoch().count()));
}

// What tells whether the database was written to: SQLite's change counter in the file's header,
// its size and when it was written. Saves kept in a write-ahead log leave the file as it is until
// they are folded in: there the log's header (new with each round of the log), size and time of
// writing tell. An empty log, as a reader leaves one, is no log.
QByteArray fileState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray header = file.read(100);
    QByteArray state = header.mid(24, 4) + QByteArray::number(file.size()) + '@' + writtenAt(path);
    QFile log(path + QStringLiteral("-wal"));
    if (log.size() > 0 && log.open(QIODevice::ReadOnly))
        state += '|' + log.read(32) + QByteArray::number(log.size()) + '@' + writtenAt(log.fileName());
    return state;
}

} // namespace

PreparedRestore prepareRestore(const QString &path, const QDate &today)
{
    PreparedRestore prepared;
    if (DBHelper::engine()->isServer()) {
        prepared.result = {QStringLiteral("A copy of a database file cannot be restored into the server"), QString(),
                           QString()};
        return prepared;
    }
    const QString bad = checkCopy(path);
    if (!bad.isEmpty()) {
        prepared.result = {QStringLiteral("This copy cannot be restored: ") + bad, QString(), QString()};
        return prepared;
    }

    const QString live = DBHelper::databasePath();
    if (!makeBackupFolder()) {
        prepared.result = {QStringLiteral("Cannot create the folder ") + folder(), QString(), QString()};
        return prepared;
    }
    const QString stamp = today.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-')
                          + Clock::now().time().toString(QStringLiteral("HHmmss"));
    // Taken before the copy: a write that lands while it is made shows as a change.
    prepared.liveState = fileState(live);
    // The database being replaced is kept first: through the online backup when it can be read,
    // else as the file it is, so that nothing is ever thrown away.
    QString kept;
    if (QFileInfo(live).isFile() && QFileInfo(live).size() > 0) {
        if (checkCopy(live).isEmpty()) {
            const Result r = copyDatabase(live, folder() + QLatin1Char('/') + kPrefix + stamp
                                                    + QStringLiteral("-before-restore.db"));
            if (!r.ok()) {
                prepared.result = {QStringLiteral("The current database could not be backed up: ") + r.error, QString(),
                                   QString()};
                return prepared;
            }
            kept = r.path;
        } else {
            // Byte for byte, under a name that makes it count only once it is whole.
            kept = folder() + QLatin1Char('/') + kPrefix + stamp + QStringLiteral("-unreadable.db");
            const QString part = kept + QStringLiteral(".part");
            QString error = copyFile(live, part);
            if (error.isEmpty() && !replaceFile(part, kept)) {
                QFile::remove(part);
                error = QStringLiteral("cannot write ") + kept;
            }
            if (!error.isEmpty()) {
                prepared.result = {QStringLiteral("The current database could not be kept: ") + error, QString(),
                                   QString()};
                return prepared;
            }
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
    if (const QString error = copyFile(path, incoming); !error.isEmpty()) {
        prepared.result.error = error;
        return prepared;
    }
    if (!checkCopy(incoming).isEmpty()) {
        QFile::remove(incoming);
        prepared.result.error = QStringLiteral("The copy changed while it was read; nothing was restored");
        return prepared;
    }
    // A copy made by an earlier version is brought up to date here, on the worker, not by the
    // window's first use of it; one made by a newer version is not put in place at all.
    if (const QString why = Schema::upgradeFile(incoming, {}); !why.isEmpty()) {
        QFile::remove(incoming);
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(incoming + QLatin1String(suffix));
        prepared.result.error = QStringLiteral("This copy cannot be restored: ") + why;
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
        return {QStringLiteral("The database changed while the restore was prepared; nothing was restored"), kept,
                QString()};
    }
    DBHelper::close();
    // A journal beside the database belongs to the old file and must not be played into the new.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(live + QLatin1String(suffix));
    if (QFileInfo(live).isDir() && (kept.isEmpty() || !replaceFile(live, kept))) {
        QFile::remove(prepared.incoming);
        return {QStringLiteral("Cannot move the folder ") + live + QStringLiteral(" aside"), kept, QString()};
    }
    if (!replaceFile(prepared.incoming, live)) {
        QFile::remove(prepared.incoming);
        return {QStringLiteral("Cannot replace ") + live, kept, QString()};
    }
    FileSync::toDisk(QFileInfo(live).absolutePath());
    step("renamed");
    try {
        DBHelper::database();
    } catch (const DbError &e) {
        return {e.text(), kept, QString()};
    }
    return {QString(), kept, QString()};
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
