#include "engine.h"

#include "backup.h"
#include "busy_wait.h"
#include "core/private_files.h"
#include "db_error.h"
#include "db_helper.h"
#include "row_cursor.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QVariant>
#include <mutex>
#include <sqlite3.h>

namespace {

std::mutex g_layerMutex;
QString g_fileLayer; // empty: SQLite's default

QString fileLayer()
{
    std::lock_guard lock(g_layerMutex);
    return g_fileLayer;
}

// Readers on worker connections never wait for a save, and a save never waits for them, when the
// writes go to a write-ahead log beside the file. Each commit still reaches the disk before it
// returns (FULL), as with the rollback journal. A file that cannot have the log (no shared memory
// where it lies) keeps the journal; the operator hears so once.
void chooseJournal(QSqlDatabase &db, bool readOnly)
{
    if (!readOnly) {
        QSqlQuery q(db);
        // An error here is a lock another program holds for a moment, not a refusal: the file
        // keeps its journal this time and nothing is said.
        if (q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && q.next()
            && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            DBHelper::notify(DBHelper::noWriteAheadLogText);
    }
    Engines::run(db, QStringLiteral("PRAGMA synchronous = FULL"));
}

// The data folder could not be made, in words that say what to do about it.
DbError folderError(const QString &folder, const QString &why)
{
    if (why == QLatin1String("the disk is full"))
        return DbError(QStringLiteral("The disk is full"), DbError::Kind::DiskFull);
    return DbError(QStringLiteral("The data folder ") + QDir::toNativeSeparators(folder)
                   + QStringLiteral(" cannot be created or written")
                   + (why.isEmpty() ? QString() : QStringLiteral(": ") + why)
                   + QStringLiteral(". Check that it belongs to you and is not read-only."));
}

// SQLite's own words for a file it cannot open say nothing of which file or why.
DbError openError(const QSqlError &error, const QString &path)
{
    const DbError described(error);
    if (described.kind() != DbError::Kind::Other
        || !described.text().startsWith(QLatin1String("The database cannot be opened")))
        return described;
    return DbError(QStringLiteral("The database cannot be opened: the file ") + QDir::toNativeSeparators(path)
                   + QStringLiteral(" may not be read by you. Check that it belongs to you, or restore a backup."));
}

// Makes sure the folder and the file are there and private before SQLite opens the file.
void prepareFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Account names, password hashes and mobile numbers are nobody else's business.
    if (const QString why = PrivateFiles::createFolder(folder); !why.isEmpty())
        throw folderError(folder, why);
    // Something other than a file under the database's name: nothing SQLite could open, and
    // nothing to create over. A backup may take its place.
    if (QFileInfo(path).isDir())
        throw DbError(
            QStringLiteral("The database cannot be opened: a folder has taken the place of the database file ")
                + QDir::toNativeSeparators(path)
                + QStringLiteral(". Restore a backup, or move that folder elsewhere and try again."),
            DbError::Kind::Unreadable);
    // An empty file beside backups is a database that lost its contents, not a first start: it
    // is not given a fresh schema, so that a backup is offered and a day's copy is not replaced.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0 && Backup::hasCopies())
        throw DbError(QStringLiteral("The database cannot be read: the file is empty"), DbError::Kind::Unreadable);
    // A new file is made private before SQLite writes to it; SQLite gives its journals the
    // database file's permissions. A file that exists is never replaced here.
    if (!PrivateFiles::createEmptyIfMissing(path))
        throw folderError(folder, PrivateFiles::diskFull(folder) ? QStringLiteral("the disk is full") : QString());
    PrivateFiles::tightenDatabase(path);
}

void openMain(const QString &name, const QString &path)
{
    prepareFile(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QStringList options;
    const QString layer = fileLayer();
    if (layer.isEmpty()) {
        db.setDatabaseName(path);
    } else {
        QUrl url = QUrl::fromLocalFile(path);
        url.setQuery(QStringLiteral("vfs=") + layer);
        db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        options << QStringLiteral("QSQLITE_OPEN_URI");
    }
    // A file its owner made read-only is opened for reading only: every write then says so,
    // whoever runs the program.
    const bool readOnly = PrivateFiles::readOnly(path);
    if (readOnly)
        options << QStringLiteral("QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open())
        throw openError(db.lastError(), path);
    BusyWait::install(db);
    chooseJournal(db, readOnly);
}

void openWorker(const QString &name, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // Reads only: every write goes through the user-interface thread's connection.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        throw DbError(db.lastError());
}

// The listed bills by day and block, kept by the file itself on every insert, change and delete,
// whoever writes. A bill whose date names no day counts under -1.
const char *const kTallyTriggers[] = {
    "CREATE TRIGGER invoice_tally_insert AFTER INSERT ON invoices"
    " WHEN NEW.status IS NOT 'close' AND NEW.date <> '' BEGIN"
    " INSERT INTO invoice_tally (day, block, shown) VALUES (coalesce(NEW.day, -1), NEW.id >> 10, 1)"
    " ON CONFLICT (day, block) DO UPDATE SET shown = shown + 1; END",
    "CREATE TRIGGER invoice_tally_delete AFTER DELETE ON invoices"
    " WHEN OLD.status IS NOT 'close' AND OLD.date <> '' BEGIN"
    " UPDATE invoice_tally SET shown = shown - 1 WHERE day = coalesce(OLD.day, -1) AND block = OLD.id >> 10; END",
    "CREATE TRIGGER invoice_tally_leave AFTER UPDATE OF id, status, date, day ON invoices"
    " WHEN OLD.status IS NOT 'close' AND OLD.date <> '' BEGIN"
    " UPDATE invoice_tally SET shown = shown - 1 WHERE day = coalesce(OLD.day, -1) AND block = OLD.id >> 10; END",
    "CREATE TRIGGER invoice_tally_enter AFTER UPDATE OF id, status, date, day ON invoices"
    " WHEN NEW.status IS NOT 'close' AND NEW.date <> '' BEGIN"
    " INSERT INTO invoice_tally (day, block, shown) VALUES (coalesce(NEW.day, -1), NEW.id >> 10, 1)"
    " ON CONFLICT (day, block) DO UPDATE SET shown = shown + 1; END",
};
// Production entries by product, kept the same way: the history lists only entries whose product
// still exists, and counts them through this table instead of every entry.
const char *const kProductionTallyTriggers[] = {
    "CREATE TRIGGER production_tally_insert AFTER INSERT ON product_history WHEN NEW.product_id IS NOT NULL BEGIN"
    " INSERT INTO production_tally (product_id, entries) VALUES (NEW.product_id, 1)"
    " ON CONFLICT (product_id) DO UPDATE SET entries = entries + 1; END",
    "CREATE TRIGGER production_tally_delete AFTER DELETE ON product_history WHEN OLD.product_id IS NOT NULL BEGIN"
    " UPDATE production_tally SET entries = entries - 1 WHERE product_id = OLD.product_id; END",
    "CREATE TRIGGER production_tally_leave AFTER UPDATE OF product_id ON product_history"
    " WHEN OLD.product_id IS NOT NULL BEGIN"
    " UPDATE production_tally SET entries = entries - 1 WHERE product_id = OLD.product_id; END",
    "CREATE TRIGGER production_tally_enter AFTER UPDATE OF product_id ON product_history"
    " WHEN NEW.product_id IS NOT NULL BEGIN"
    " INSERT INTO production_tally (product_id, entries) VALUES (NEW.product_id, 1)"
    " ON CONFLICT (product_id) DO UPDATE SET entries = entries + 1; END",
};
const char *const kTallyTriggerNames[] = {"invoice_tally_insert",    "invoice_tally_delete",
                                          "invoice_tally_leave",     "invoice_tally_enter",
                                          "production_tally_insert", "production_tally_delete",
                                          "production_tally_leave",  "production_tally_enter"};

class SqliteEngine final : public Engine {
public:
    bool isServer() const override { return false; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }

    void open(const QString &name, Role role, const QString &path) const override
    {
        try {
            if (role == Role::Main)
                openMain(name, path);
            else
                openWorker(name, path);
        } catch (...) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
    }

    QString idColumn() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
    QString realType() const override { return QStringLiteral("REAL"); }
    QString integerType() const override { return QStringLiteral("INTEGER"); }
    QString foreignKey(const QString &clause) const override { return QStringLiteral(",\n        ") + clause; }
    // The write lock is taken when the transaction begins: a document that reads a stock and then
    // writes it never finds, half-way, that another program took the lock first (SQLite would
    // refuse that upgrade at once instead of waiting).
    QString beginWrite() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    // The whole file is already held by beginWrite().
    QString lockForUpdate() const override { return {}; }
    QString returningId() const override { return {}; }
    qint64 insertedId(QSqlQuery &query) const override { return query.lastInsertId().toLongLong(); }
    QString insertOrReplace(const QString &table, const QStringList &columns, const QString &,
                            const QStringList &) const override
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (")
               + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
               + QStringLiteral(")");
    }
    // Files written before numbers were kept unique may hold a number twice: no unique index can
    // be put on them. The write lock of beginWrite() keeps savers apart instead.
    QString unlessTaken(const QString &) const override { return {}; }

    int schemaVersion(QSqlDatabase &db) const override
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            throw DbError(q.lastError());
        return q.value(0).toInt();
    }
    void setSchemaVersion(QSqlDatabase &db, int version) const override
    {
        Engines::run(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
    }
    void beginUpgrade(QSqlDatabase &db) const override { Engines::run(db, QStringLiteral("BEGIN EXCLUSIVE")); }
    void dropTallyTriggers(QSqlDatabase &db) const override
    {
        for (const char *name : kTallyTriggerNames)
            Engines::run(db, QStringLiteral("DROP TRIGGER IF EXISTS ") + QString::fromLatin1(name));
    }
    void createTallyTriggers(QSqlDatabase &db) const override
    {
        const QStringList tables = db.tables();
        if (tables.contains(QStringLiteral("invoices")))
            for (const char *sql : kTallyTriggers)
                Engines::run(db, QString::fromLatin1(sql));
        if (tables.contains(QStringLiteral("product_history")))
            for (const char *sql : kProductionTallyTriggers)
                Engines::run(db, QString::fromLatin1(sql));
    }
    QStringList ownIndexes() const override { return {}; }
    // A worker's read-only connection has no busy handler of its own.
    void waitWhenBusy(QSqlDatabase &db, int ms) const override
    {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = ") + QString::number(ms));
    }

    QString readMoment() const override { return {}; }
    // Only where rows are read straight from the library this program links: a connection of
    // another SQLite copy must not be called into.
    std::function<void()> canceller(const QSqlDatabase &db) const override
    {
        sqlite3 *handle = RowCursor::directHandle(db);
        if (!handle)
            return {};
        return [handle] { sqlite3_interrupt(handle); };
    }
};

} // namespace

namespace Engines {

std::shared_ptr<const Engine> sqlite()
{
    static const auto engine = std::make_shared<const SqliteEngine>();
    return engine;
}

void setSqliteFileLayerForTesting(const QString &vfs)
{
    std::lock_guard lock(g_layerMutex);
    g_fileLayer = vfs;
}

} // namespace Engines
