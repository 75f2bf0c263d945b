#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Where a server lives. Anything left empty is taken by the client library from its own
// environment (PGHOST, PGPORT, PGDATABASE, PGUSER) or from the service file; the password is
// never held here: the client library reads it from the user's own password file.
struct ServerAddress {
    QString host;
    int port = -1;
    QString dbname;
    QString user;
    QString service;

    // "postgresql://user@host:port/dbname" or "postgresql:///dbname?service=name"; empty with
    // `why` set when the text is not such an address (or carries a password).
    static std::optional<ServerAddress> fromUrl(const QString &url, QString *why = nullptr);
    // For the operator: who, where, which database; never a password.
    QString describe() const;
    bool operator==(const ServerAddress &) const = default;
};

// What differs between the database engines the program can keep its figures in: opening a
// connection and the few statement forms where the dialects part. Everything else (the screens,
// the document rules, the schema steps) is written once against this.
class Engine {
public:
    enum class Role {
        Main,   // the user-interface thread's connection, the only one that writes
        Worker, // a worker thread's own connection, for reading only
    };

    virtual ~Engine() = default;

    virtual bool isServer() const = 0;
    // The server as chosen (fields left empty come from the PG* environment); none for a file.
    virtual std::optional<ServerAddress> serverAddress() const { return std::nullopt; }
    // The QtSql driver this engine talks through.
    virtual QString driverName() const = 0;
    // Adds and opens the connection `name` on the calling thread. `path` is the database file
    // (the SQLite engine's only). Throws DbError, and then no connection of that name remains.
    virtual void open(const QString &name, Role role, const QString &path) const = 0;

    // Statement forms.
    // The column type of an id that the database hands out.
    virtual QString idColumn() const = 0;
    // Money and quantities: 64-bit doubles on both engines, so a stored figure reads back exactly.
    virtual QString realType() const = 0;
    // Whole numbers that may hold another table's id.
    virtual QString integerType() const = 0;
    // A foreign key clause as written, where the engine keeps it only as documentation
    // (SQLite does not enforce it); the server would enforce it, which the program's rules do not
    // want (a line keeps a deleted material's id), so there it is left out.
    virtual QString foreignKey(const QString &clause) const = 0;
    // Begins a document's transaction.
    virtual QString beginWrite() const = 0;
    // Added to a SELECT that reads a row the same transaction is about to change, so that another
    // connection's change waits until this transaction ends.
    virtual QString lockForUpdate() const = 0;
    // Added to an INSERT so that the new row's id can be read back (see insertedId).
    virtual QString returningId() const = 0;
    virtual qint64 insertedId(QSqlQuery &query) const = 0;
    // An INSERT that replaces the row with the same value in the unique `key` column by a new row.
    // `others` are the table's remaining columns (the id among them), which the new row has at
    // their defaults.
    virtual QString insertOrReplace(const QString &table, const QStringList &columns, const QString &key,
                                    const QStringList &others) const = 0;
    // Added to an INSERT into a table whose `column` is unique on this engine: nothing is inserted
    // (and no id comes back) when the value is taken, even by a transaction not yet committed.
    // Empty where the column is not unique and a lock keeps writers apart instead.
    virtual QString unlessTaken(const QString &column) const = 0;

    // Schema.
    // The schema version the database records (0 for a new one).
    virtual int schemaVersion(QSqlDatabase &db) const = 0;
    virtual void setSchemaVersion(QSqlDatabase &db, int version) const = 0;
    // Starts the upgrade's one transaction, held against every other writer.
    virtual void beginUpgrade(QSqlDatabase &db) const = 0;
    // The triggers that keep the invoice tally: dropped while an upgrade writes days, made after.
    virtual void dropTallyTriggers(QSqlDatabase &db) const = 0;
    virtual void createTallyTriggers(QSqlDatabase &db) const = 0;
    // Indexes only this engine keeps (unique invoice numbers on the server).
    virtual QStringList ownIndexes() const = 0;
    // Makes every committed change to the products and the materials announced to listening
    // connections (see ServerEvents), whoever writes it. Nothing where no one else can write
    // (a file has one program at a time).
    virtual void createChangeNotices(QSqlDatabase &db) const { Q_UNUSED(db); }

    // Connections.
    // Makes a worker's connection wait up to `ms` for a writer that holds the database before it
    // reports the database busy. Nothing to do where every connection waits from the moment it
    // opens (the server's lock timeout).
    virtual void waitWhenBusy(QSqlDatabase &db, int ms) const
    {
        Q_UNUSED(db);
        Q_UNUSED(ms);
    }

    // Reads.
    // Run first in a read-only transaction so that all its statements see one moment; empty
    // where the transaction alone does that (SQLite reads one snapshot from its first read on).
    virtual QString readMoment() const = 0;
    // Something any thread may call to stop the statement under way on `db` (a connection this
    // engine opened), which then fails; empty when the engine cannot. Calling it when nothing
    // runs does no harm; it is dropped before the connection closes.
    virtual std::function<void()> canceller(const QSqlDatabase &db) const = 0;
    // Whether the connection `db` has broken (the server went away under it); a file never does.
    virtual bool connectionBroken(const QSqlDatabase &db) const
    {
        Q_UNUSED(db);
        return false;
    }
};

namespace Engines {

// The embedded file, as a single PC uses it with nothing set up.
std::shared_ptr<const Engine> sqlite();
// A PostgreSQL server reached through QtSql's QPSQL driver.
std::shared_ptr<const Engine> postgres(const ServerAddress &address);

// Opens SQLite files through another of its file layers (tests meet a file without shared memory).
void setSqliteFileLayerForTesting(const QString &vfs);

// Runs one statement with no parameters on `db`; throws DbError.
void run(QSqlDatabase &db, const QString &sql);

} // namespace Engines
