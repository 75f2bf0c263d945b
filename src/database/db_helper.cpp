#include "db_helper.h"

#include "backup.h"
#include "busy_wait.h"
#include "day_columns.h"
#include "schema.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "core/numtext.h"
#include "core/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <sodium.h>
#include <utility>

namespace {

const QString kConnection = QStringLiteral("canteen");
const QString kFolder = QStringLiteral("Bresnova");
const QString kFile = QStringLiteral("canteen_db.db");

bool &connectionHeld()
{
    static bool held = false;
    return held;
}

struct Notices {
    std::function<bool(const QString &)> handler;
    QStringList pending;
    QStringList said; // once per run
    QString fileLayer;
};

Notices &notices()
{
    static Notices n;
    return n;
}

void tell(const QString &text)
{
    Notices &n = notices();
    if (n.said.contains(text))
        return;
    n.said << text;
    if (!n.handler || !n.handler(text))
        n.pending << text;
}

void bindAll(QSqlQuery &query, const QVariantList &params)
{
    for (const QVariant &p : params)
        query.addBindValue(p);
}

const char *const kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS products (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        product_name TEXT,
        qty REAL,
        price REAL))",
    R"(CREATE TABLE IF NOT EXISTS product_history (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        product_id INTEGER,
        qty_added REAL,
        date TEXT))",
    R"(CREATE TABLE IF NOT EXISTS invoices (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        invoice_no TEXT,
        date TEXT,
        total_amount REAL,
        status TEXT DEFAULT 'open'))",
    R"(CREATE TABLE IF NOT EXISTS invoice_items (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        invoice_id INTEGER,
        product_name TEXT,
        qty REAL,
        price REAL,
        amount REAL,
        FOREIGN KEY (invoice_id) REFERENCES invoices(id)))",
    R"(CREATE TABLE IF NOT EXISTS expenses (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        expense_type TEXT,
        expense_date TEXT,
        entry_date TEXT,
        expense_by TEXT,
        amount REAL,
        reference_no TEXT))",
    R"(CREATE TABLE IF NOT EXISTS materials (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        material TEXT NOT NULL,
        qty REAL NOT NULL DEFAULT 0,
        unit TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS ingredients (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        item_name TEXT NOT NULL,
        qty REAL NOT NULL,
        unit TEXT NOT NULL,
        date TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS ingredient_picks (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        material_id INTEGER,
        material TEXT,
        qty REAL,
        unit TEXT,
        date TEXT))",
    R"(CREATE TABLE IF NOT EXISTS purchases (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        supplier_name TEXT NOT NULL,
        contact_no TEXT,
        date TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS purchase_items (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        purchase_id INTEGER,
        material_id INTEGER,
        qty REAL,
        unit TEXT,
        FOREIGN KEY (purchase_id) REFERENCES purchases(id),
        FOREIGN KEY (material_id) REFERENCES materials(id)))",
    R"(CREATE TABLE IF NOT EXISTS users (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        business_name TEXT,
        username TEXT UNIQUE,
        password TEXT,
        full_name TEXT,
        email TEXT,
        mobile TEXT,
        location TEXT))",
};

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError());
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
            tell(DBHelper::noWriteAheadLogText);
    }
    run(db, QStringLiteral("PRAGMA synchronous = FULL"));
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

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(QStringLiteral("The password library could not be started"));
}

} // namespace

const QString DBHelper::noWriteAheadLogText =
    QStringLiteral("This database cannot use the faster write mode here; it keeps the slower safe mode");

void DBHelper::setNoticeHandler(std::function<bool(const QString &)> handler)
{
    Notices &n = notices();
    n.handler = std::move(handler);
    if (!n.handler)
        return;
    const QStringList pending = std::exchange(n.pending, {});
    for (const QString &text : pending) {
        if (!n.handler(text))
            n.pending << text;
    }
}

bool DBHelper::usesWriteAheadLog()
{
    QSqlQuery q(database());
    return q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next()
           && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

void DBHelper::setFileLayerForTesting(const QString &vfs)
{
    Notices &n = notices();
    n.fileLayer = vfs;
    n.said.clear();
    n.pending.clear();
}

QString DBHelper::databasePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(base).filePath(kFolder + QLatin1Char('/') + kFile);
}

QSqlDatabase DBHelper::database()
{
    if (connectionHeld())
        return QSqlDatabase::database(kConnection, false);

    const QString path = databasePath();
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

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        QStringList options;
        if (notices().fileLayer.isEmpty()) {
            db.setDatabaseName(path);
        } else {
            QUrl url = QUrl::fromLocalFile(path);
            url.setQuery(QStringLiteral("vfs=") + notices().fileLayer);
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
            options << QStringLiteral("QSQLITE_OPEN_URI");
        }
        // A file its owner made read-only is opened for reading only: every write then says so,
        // whoever runs the program.
        const bool readOnly = PrivateFiles::readOnly(path);
        if (readOnly)
            options << QStringLiteral("QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options.join(QLatin1Char(';')));
        try {
            if (!db.open())
                throw openError(db.lastError(), path);
            BusyWait::install(db);
            chooseJournal(db, readOnly);
            Schema::bringUpToDate(db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kConnection);
            throw;
        }
    }
    connectionHeld() = true;
    return QSqlDatabase::database(kConnection, false);
}

bool DBHelper::isOpen()
{
    return connectionHeld();
}

void DBHelper::close()
{
    if (!connectionHeld())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    connectionHeld() = false;
}

void DBHelper::_createTables(QSqlDatabase &db)
{
    for (const char *sql : kTables)
        run(db, QString::fromUtf8(sql));
}

QSqlQuery DBHelper::exec(const QString &sql, const QVariantList &params)
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError());
    bindAll(query, params);
    if (!query.exec())
        throw DbError(query.lastError());
    return query;
}

Record DBHelper::recordOf(const QSqlQuery &query)
{
    Record row;
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i)
        row.insert(rec.fieldName(i), query.value(i));
    return row;
}

Records DBHelper::select(const QString &sql, const QVariantList &params)
{
    QSqlQuery query = exec(sql, params);
    Records rows;
    while (query.next())
        rows.append(recordOf(query));
    if (query.lastError().isValid())
        throw DbError(query.lastError());
    return rows;
}

std::optional<Record> DBHelper::selectOne(const QString &sql, const QVariantList &params)
{
    QSqlQuery query = exec(sql, params);
    if (query.next())
        return recordOf(query);
    if (query.lastError().isValid())
        throw DbError(query.lastError());
    return std::nullopt;
}

qint64 DBHelper::insertInto(const QString &table, const Values &given, bool orReplace)
{
    // A dated row keeps the day its text names beside it, written in the same statement.
    const Values values = given + DayColumns::derived(table, given);
    QStringList columns;
    QStringList marks;
    QVariantList params;
    for (const auto &[column, value] : values) {
        columns << column;
        marks << QStringLiteral("?");
        params << value;
    }
    const QString verb = orReplace ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO ");
    const QString sql = columns.isEmpty() ? verb + table + QStringLiteral(" DEFAULT VALUES")
                                          : verb + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                                                + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                                                + QStringLiteral(")");
    QSqlQuery query = exec(sql, params);
    return query.lastInsertId().toLongLong();
}

int DBHelper::updateWhereId(const QString &table, qint64 id, const Values &given)
{
    const Values values = given + DayColumns::derived(table, given);
    if (values.isEmpty())
        throw DbError(QStringLiteral("Empty values"));
    QStringList sets;
    QVariantList params;
    for (const auto &[column, value] : values) {
        if (value.isNull()) {
            sets << column + QStringLiteral(" = NULL");
        } else {
            sets << column + QStringLiteral(" = ?");
            params << value;
        }
    }
    params << id;
    QSqlQuery query = exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                               + QStringLiteral(" WHERE id = ?"),
                           params);
    return query.numRowsAffected();
}

int DBHelper::deleteWhereId(const QString &table, qint64 id)
{
    QSqlQuery query = exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {id});
    return query.numRowsAffected();
}

// products

Records DBHelper::getProducts()
{
    return select(QStringLiteral("SELECT * FROM products ORDER BY id DESC"));
}

QStringList DBHelper::getProductNames()
{
    QSqlQuery query = exec(QStringLiteral("SELECT * FROM products"));
    QStringList names;
    while (query.next()) {
        const QVariant name = query.value(QStringLiteral("product_name"));
        if (name.isNull())
            throw DbError(QStringLiteral("A product has no name"));
        names << name.toString();
    }
    if (query.lastError().isValid())
        throw DbError(query.lastError());
    return names;
}

std::optional<Record> DBHelper::getProductByName(const QString &name)
{
    return selectOne(QStringLiteral("SELECT * FROM products WHERE product_name = ?"), {name});
}

qint64 DBHelper::insertProduct(const Values &values)
{
    return insertInto(QStringLiteral("products"), values);
}

int DBHelper::updateProduct(qint64 id, const Values &values)
{
    return updateWhereId(QStringLiteral("products"), id, values);
}

int DBHelper::deleteProduct(qint64 id)
{
    return deleteWhereId(QStringLiteral("products"), id);
}

void DBHelper::updateProductQty(qint64 id, double qty)
{
    if (!std::isfinite(qty))
        throw DbError(QStringLiteral("The quantity is not a finite number"));
    // The new stock is the stored one plus the quantity as exact decimals (0.1 + 0.2 is 0.3),
    // worked out here from the figure just read. It is written only over that very figure, so a
    // change made in between by another copy of the program is never lost: the sum is then made
    // again on the new figure. Inside a document's transaction nobody can come in between.
    // A product without a stock figure counts as 0. A sum beyond the largest real would be
    // stored as infinity, which no sale ever lowers: such a change is refused, nothing written.
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        const std::optional<Record> row = selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {id});
        if (!row)
            return; // no such product: nothing to change
        const QVariant stored = row->value(QStringLiteral("qty"));
        const double raised = (Decimal::fromDouble(numtext::toReal(stored, 0.0)) + Decimal::fromDouble(qty)).toDouble();
        if (!std::isfinite(raised))
            throw DbError(QStringLiteral("The stock would be too large: nothing was added"));
        QSqlQuery query =
            exec(QStringLiteral("UPDATE products SET qty = ? WHERE id = ? AND qty IS ?"), {raised, id, stored});
        if (query.numRowsAffected() > 0)
            return;
        if (attempt == kAttempts)
            throw DbError(QStringLiteral("The stock kept changing: nothing was added"));
    }
}

void DBHelper::insertHistory(qint64 productId, double qty)
{
    insertInto(QStringLiteral("product_history"), {{QStringLiteral("product_id"), productId},
                                                   {QStringLiteral("qty_added"), qty},
                                                   {QStringLiteral("date"), dates::formatIsoLocal(Clock::now())}});
}

// expenses

Records DBHelper::getExpenses()
{
    return select(QStringLiteral("SELECT * FROM expenses ORDER BY id DESC"));
}

qint64 DBHelper::insertExpense(const Values &values)
{
    return insertInto(QStringLiteral("expenses"), values);
}

int DBHelper::updateExpense(qint64 id, const Values &values)
{
    return updateWhereId(QStringLiteral("expenses"), id, values);
}

int DBHelper::deleteExpense(qint64 id)
{
    return deleteWhereId(QStringLiteral("expenses"), id);
}

// materials

Records DBHelper::getMaterials()
{
    return select(QStringLiteral("SELECT * FROM materials ORDER BY id DESC"));
}

qint64 DBHelper::insertMaterial(const Values &values)
{
    return insertInto(QStringLiteral("materials"), values);
}

int DBHelper::updateMaterial(qint64 id, const Values &values)
{
    return updateWhereId(QStringLiteral("materials"), id, values);
}

int DBHelper::deleteMaterial(qint64 id)
{
    return deleteWhereId(QStringLiteral("materials"), id);
}

int DBHelper::updateMaterialQty(qint64 id, double qty)
{
    return updateWhereId(QStringLiteral("materials"), id, {{QStringLiteral("qty"), qty}});
}

qint64 DBHelper::insertIngredient(const Values &values)
{
    return insertInto(QStringLiteral("ingredients"), values);
}

Records DBHelper::getIngredientsByDate(const QString &date)
{
    return select(QStringLiteral("SELECT * FROM ingredients WHERE date = ?"), {date});
}

Records DBHelper::getIngredientPicks1()
{
    return select(QStringLiteral("SELECT * FROM ingredients ORDER BY date DESC"));
}

Records DBHelper::getPurchases()
{
    return select(QStringLiteral("SELECT * FROM purchases ORDER BY id DESC"));
}

qint64 DBHelper::insertPurchase(const Values &values)
{
    return insertInto(QStringLiteral("purchases"), values);
}

qint64 DBHelper::insertPurchaseItem(const Values &values)
{
    return insertInto(QStringLiteral("purchase_items"), values);
}

Records DBHelper::getPurchaseItemsWithNames(qint64 purchaseId)
{
    return select(QStringLiteral("SELECT pi.id, pi.purchase_id, pi.material_id, pi.qty, pi.unit, "
                                 "m.material AS material_name "
                                 "FROM purchase_items pi LEFT JOIN materials m ON m.id = pi.material_id "
                                 "WHERE pi.purchase_id = ? ORDER BY pi.id ASC"),
                  {purchaseId});
}

// accounts

qint64 DBHelper::insertUser(const Values &values)
{
    Values hashed = values;
    for (auto &[column, value] : hashed) {
        if (column == QLatin1String("password"))
            value = hashPassword(value.toString());
    }
    return insertInto(QStringLiteral("users"), hashed, /*orReplace=*/true);
}

std::optional<Record> DBHelper::getUser(const QString &username, const QString &password)
{
    const auto row = selectOne(QStringLiteral("SELECT * FROM users WHERE username = ?"), {username});
    if (!row || !verifyPassword(password, row->value(QStringLiteral("password"))))
        return std::nullopt;
    return row;
}

QString DBHelper::hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Argon2id with a fresh random salt each time, stored as its standard PHC text.
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw DbError(QStringLiteral("Out of memory while hashing the password"));
    return QString::fromLatin1(out);
}

bool DBHelper::verifyPassword(const QString &password, const QVariant &stored)
{
    if (stored.isNull() || !stored.isValid())
        return false;
    ensureSodium();
    const QString value = stored.toString();
    const QByteArray ascii = value.toLatin1();
    const bool hashed = value.startsWith(QLatin1String("$argon2id$")) && ascii.size() < crypto_pwhash_STRBYTES
                        && crypto_pwhash_str_needs_rehash(ascii.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
                               != -1;
    if (hashed) {
        const QByteArray utf8 = password.toUtf8();
        return crypto_pwhash_str_verify(ascii.constData(), utf8.constData(), quint64(utf8.size())) == 0;
    }
    // A password stored as plain text by an earlier version.
    return value == password;
}

// transactions

// The write lock is taken when the transaction begins: a document that reads a stock and then
// writes it never finds, half-way, that another program took the lock first (SQLite would refuse
// that upgrade at once instead of waiting).
DbTransaction::DbTransaction()
    : m_db(DBHelper::database())
{
    QSqlQuery begin(m_db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw DbError(begin.lastError());
    m_open = true;
}

DbTransaction::~DbTransaction()
{
    if (m_open)
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

void DbTransaction::commit()
{
    QSqlQuery end(m_db);
    if (!end.exec(QStringLiteral("COMMIT")))
        throw DbError(end.lastError());
    m_open = false;
}
