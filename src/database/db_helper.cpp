/*
 * Holds the program's one named database connection and runs every read and write through it.
 * database() opens the connection lazily through the chosen Engine and brings the schema up to
 * date before marking it held. exec, select and selectOne run statements on it, refuse them while
 * the server is away, and turn any failure into a DbError. insertInto and updateWhereId add the
 * day columns derived from date text, so both are written in one statement. Writes and
 * DbTransaction commits call changed() for a window-thread listener, and the notices, lost handler
 * and away flag are process-wide state.
 */
#include "db_helper.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "core/numtext.h"
#include "day_columns.h"
#include "engine.h"
#include "schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QThread>
#include <cmath>
#include <atomic>
#include <mutex>
#include <sodium.h>
#include <utility>

namespace {

// The only connection treated as the window's. database, close, reconnect and isWindowConnection
// all use this name.
const QString kConnection = QStringLiteral("canteen");
const QString kFolder = QStringLiteral("Bresnova");
const QString kFile = QStringLiteral("canteen_db.db");

// True from a successful database() or reconnect() until close(). While it is set, database()
// hands back the existing connection instead of opening again.
bool &connectionHeld()
{
    static bool held = false;
    return held;
}

// The handler reports whether it showed a text. Texts it could not show wait in pending, and said
// stops a repeat.
struct Notices {
    std::function<bool(const QString &)> handler;
    QStringList pending;
    QStringList said; // once per run
};

Notices &notices()
{
    static Notices n;
    return n;
}

} // namespace

void DBHelper::notify(const QString &text)
{
    Notices &n = notices();
    // A text said before is dropped, even while it still waits in pending.
    if (n.said.contains(text))
        return;
    n.said << text;
    if (!n.handler || !n.handler(text))
        n.pending << text;
}

namespace {

// Binds by position, so params must follow the order of the statement's ? marks.
void bindAll(QSqlQuery &query, const QVariantList &params)
{
    for (const QVariant &p : params)
        query.addBindValue(p);
}

// %ID%, %REAL% and %INT% are filled in from the engine. A ",@...@" span marks a foreign-key clause
// that tableStatement hands to the engine.
const char *const kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS products (
        id %ID%,
        product_name TEXT,
        qty %REAL%,
        price %REAL%))",
    R"(CREATE TABLE IF NOT EXISTS product_history (
        id %ID%,
        product_id %INT%,
        qty_added %REAL%,
        date TEXT))",
    R"(CREATE TABLE IF NOT EXISTS invoices (
        id %ID%,
        invoice_no TEXT,
        date TEXT,
        total_amount %REAL%,
        status TEXT DEFAULT 'open'))",
    R"(CREATE TABLE IF NOT EXISTS invoice_items (
        id %ID%,
        invoice_id %INT%,
        product_name TEXT,
        qty %REAL%,
        price %REAL%,
        amount %REAL%,@FOREIGN KEY (invoice_id) REFERENCES invoices(id)@))",
    R"(CREATE TABLE IF NOT EXISTS expenses (
        id %ID%,
        expense_type TEXT,
        expense_date TEXT,
        entry_date TEXT,
        expense_by TEXT,
        amount %REAL%,
        reference_no TEXT))",
    R"(CREATE TABLE IF NOT EXISTS materials (
        id %ID%,
        material TEXT NOT NULL,
        qty %REAL% NOT NULL DEFAULT 0,
        unit TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS ingredients (
        id %ID%,
        item_name TEXT NOT NULL,
        qty %REAL% NOT NULL,
        unit TEXT NOT NULL,
        date TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS ingredient_picks (
        id %ID%,
        material_id %INT%,
        material TEXT,
        qty %REAL%,
        unit TEXT,
        date TEXT))",
    R"(CREATE TABLE IF NOT EXISTS purchases (
        id %ID%,
        supplier_name TEXT NOT NULL,
        contact_no TEXT,
        date TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS purchase_items (
        id %ID%,
        purchase_id %INT%,
        material_id %INT%,
        qty %REAL%,
        unit TEXT,@FOREIGN KEY (purchase_id) REFERENCES purchases(id)@,@FOREIGN KEY (material_id) REFERENCES materials(id)@))",
    R"(CREATE TABLE IF NOT EXISTS users (
        id %ID%,
        business_name TEXT,
        username TEXT UNIQUE,
        password TEXT,
        full_name TEXT,
        email TEXT,
        mobile TEXT,
        location TEXT))",
};

// A table's statement in the engine's words.
QString tableStatement(const Engine &engine, const char *sql)
{
    QString text = QString::fromUtf8(sql);
    text.replace(QLatin1String("%ID%"), engine.idColumn());
    text.replace(QLatin1String("%REAL%"), engine.realType());
    text.replace(QLatin1String("%INT%"), engine.integerType());
    // Each round replaces the first match, leading comma included, with the engine's text for the
    // clause inside. purchase_items has two such spans, so it takes two rounds.
    static const QRegularExpression foreignKey(QStringLiteral(",@([^@]*)@"));
    for (;;) {
        const QRegularExpressionMatch m = foreignKey.match(text);
        if (!m.hasMatch())
            return text;
        text.replace(m.capturedStart(), m.capturedLength(), engine.foreignKey(m.captured(1)));
    }
}

// engine() can be called from any thread, so g_engine is read and set only under this mutex.
std::mutex g_engineMutex;
std::shared_ptr<const Engine> g_engine;
// The server is away: set and cleared on the window thread, read by any.
std::atomic<bool> g_away{false};

void ensureSodium()
{
    // sodium_init runs once. A failure is remembered, and every later call throws.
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
    // pending is emptied first, so a text the new handler refuses again is queued once, not twice.
    const QStringList pending = std::exchange(n.pending, {});
    for (const QString &text : pending) {
        if (!n.handler(text))
            n.pending << text;
    }
}

bool DBHelper::usesWriteAheadLog()
{
    QSqlQuery q(database());
    // True only when journal_mode answers "wal", in any letter case. A failed query or any other
    // mode gives false.
    return q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next()
           && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

void DBHelper::setFileLayerForTesting(const QString &vfs)
{
    Engines::setSqliteFileLayerForTesting(vfs);
    Notices &n = notices();
    // Clearing said lets the next test hear the same notices again.
    n.said.clear();
    n.pending.clear();
}

QString DBHelper::databasePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(base).filePath(kFolder + QLatin1Char('/') + kFile);
}

void DBHelper::useEngine(std::shared_ptr<const Engine> engine)
{
    // The old engine's connection is closed before the switch, so the next database() opens on the
    // new engine.
    close();
    // Another database: whatever was said of the old server's reach says nothing of it.
    g_away = false;
    std::lock_guard lock(g_engineMutex);
    g_engine = std::move(engine);
}

std::shared_ptr<const Engine> DBHelper::engine()
{
    std::lock_guard lock(g_engineMutex);
    // When no engine was chosen, the first call settles on SQLite and keeps it.
    if (!g_engine)
        g_engine = Engines::sqlite();
    return g_engine;
}

QSqlDatabase DBHelper::database()
{
    // Once held, the connection is returned as it is, without opening it or checking the schema
    // again.
    if (connectionHeld())
        return QSqlDatabase::database(kConnection, false);

    const std::shared_ptr<const Engine> chosen = engine();
    // A server engine gets an empty path, and SQLite gets the file under the app data folder.
    chosen->open(kConnection, Engine::Role::Main, chosen->isServer() ? QString() : databasePath());
    {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        try {
            Schema::bringUpToDate(db);
        } catch (...) {
            db.close();
            // The handle is released before removeDatabase, and connectionHeld stays false, so the
            // next call opens and checks the schema afresh.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kConnection);
            throw;
        }
    }
    connectionHeld() = true;
    return QSqlDatabase::database(kConnection, false);
}

namespace {

std::function<void()> &lostHandler()
{
    static std::function<void()> handler;
    return handler;
}

bool isWindowConnection(const QSqlDatabase &db)
{
    return db.connectionName() == kConnection;
}

} // namespace

bool DBHelper::serverAway()
{
    return g_away;
}

void DBHelper::setServerAway(bool away)
{
    g_away = away;
}

void DBHelper::setLostHandler(std::function<void()> handler)
{
    lostHandler() = std::move(handler);
}

void DBHelper::refuseWhileAway()
{
    if (g_away)
        throw DbError::unreachable();
}

void DBHelper::noticeBroken(const QSqlDatabase &db)
{
    // Only the window's held connection counts, and only when the engine reports it broken.
    if (!isWindowConnection(db) || !connectionHeld() || !engine()->connectionBroken(db))
        return;
    // Already away: the handler is not called a second time.
    if (g_away)
        return;
    // The window hears at once, not at the watch's next look.
    if (lostHandler())
        lostHandler()();
    else
        g_away = true;
}

void DBHelper::reconnect()
{
    // Nothing is held yet, so this is a plain first open, with the schema check included.
    if (!connectionHeld()) {
        database();
        return;
    }
    // Closing first: the session that broke holds nothing the new one needs.
    close();
    // Unlike database(), this opens without bringing the schema up to date.
    engine()->open(kConnection, Engine::Role::Main, engine()->isServer() ? QString() : databasePath());
    connectionHeld() = true;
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
        // The local handle ends with this block, so removeDatabase finds no copy of the connection
        // still in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    connectionHeld() = false;
}

void DBHelper::_createTables(QSqlDatabase &db)
{
    _createTables(db, *engine());
}

void DBHelper::_createTables(QSqlDatabase &db, const Engine &chosen)
{
    // Every statement is CREATE TABLE IF NOT EXISTS, so tables that already exist are left as they
    // are.
    for (const char *sql : kTables)
        Engines::run(db, tableStatement(chosen, sql));
}

QSqlQuery DBHelper::exec(const QString &sql, const QVariantList &params)
{
    // Checked before database(), so nothing is opened or sent while the server is away.
    refuseWhileAway();
    QSqlDatabase db = database();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The broken connection is noted before the error is built, so the window hears of it even
    // when the caller catches the error.
    const auto failed = [&db, &query] {
        noticeBroken(db);
        return DbError(query.lastError());
    };
    // Without parameters the statement is run as it is: a server prepares only queries and
    // changes of rows, not changes of the schema.
    if (params.isEmpty()) {
        if (!query.exec(sql))
            throw failed();
        return query;
    }
    if (!query.prepare(sql))
        throw failed();
    bindAll(query, params);
    if (!query.exec())
        throw failed();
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
    // A valid error after the loop means fetching stopped on a failure, not at the end of the
    // rows.
    if (query.lastError().isValid())
        throw DbError(query.lastError());
    return rows;
}

// Works on the given connection: no away check, no broken-connection notice and no parameters.
Records DBHelper::selectOn(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw DbError(query.lastError());
    Records rows;
    while (query.next())
        rows.append(recordOf(query));
    if (query.lastError().isValid())
        throw DbError(query.lastError());
    return rows;
}

std::optional<Record> DBHelper::headingProfile()
{
    try {
        // Any DbError, such as a missing table or an unreachable server, gives no profile.
        return selectOne(QStringLiteral("SELECT * FROM users ORDER BY id LIMIT 1"));
    } catch (const DbError &) {
        return std::nullopt;
    }
}

std::optional<Record> DBHelper::selectOne(const QString &sql, const QVariantList &params)
{
    QSqlQuery query = exec(sql, params);
    // Only the first row is read, and any further rows are ignored.
    if (query.next())
        return recordOf(query);
    if (query.lastError().isValid())
        throw DbError(query.lastError());
    return std::nullopt;
}

qint64 DBHelper::insertInto(const QString &table, const Values &given, const QString &replaceOn)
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
    const std::shared_ptr<const Engine> chosen = engine();
    QString sql;
    if (!replaceOn.isEmpty()) {
        // The columns not given go back to their defaults, as a new row's would (its id too).
        QStringList others;
        // The table's columns come from the database itself. Each one not given is passed on, so
        // the engine can reset it when it replaces a row.
        const QSqlRecord record = database().record(table);
        for (int i = 0; i < record.count(); ++i) {
            if (!columns.contains(record.fieldName(i)))
                others << record.fieldName(i);
        }
        sql = chosen->insertOrReplace(table, columns, replaceOn, others);
    } else if (columns.isEmpty()) {
        // With no columns at all, every column takes its default.
        sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES");
    } else {
        sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
              + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    // The engine supplies both the suffix that returns the new id and the way to read it back.
    QSqlQuery query = exec(sql + chosen->returningId(), params);
    const qint64 id = chosen->insertedId(query);
    changed();
    return id;
}

int DBHelper::updateWhereId(const QString &table, qint64 id, const Values &given)
{
    const Values values = given + DayColumns::derived(table, given);
    if (values.isEmpty())
        throw DbError(QStringLiteral("Empty values"));
    QStringList sets;
    QVariantList params;
    for (const auto &[column, value] : values) {
        // NULL is written into the statement rather than bound. Only non-null values go into
        // params, and the id is added last to fill WHERE id = ?.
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
    changed();
    // 0 when no row has that id.
    return query.numRowsAffected();
}

int DBHelper::deleteWhereId(const QString &table, qint64 id)
{
    QSqlQuery query = exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {id});
    changed();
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
    // Its recipe goes with it: nothing else could ever show or use those lines.
    DbTransaction transaction;
    exec(QStringLiteral("DELETE FROM recipes WHERE product_id = ?"), {id});
    const int deleted = deleteWhereId(QStringLiteral("products"), id);
    transaction.commit();
    return deleted;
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
        const std::optional<Record> row =
            selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?") + engine()->lockForUpdate(), {id});
        if (!row)
            return; // no such product: nothing to change
        const QVariant stored = row->value(QStringLiteral("qty"));
        // Example: a stored 0.1 plus 0.2 gives 0.3. A NULL stock counts as 0, so adding 5 gives 5.
        const double raised = (Decimal::fromDouble(numtext::toReal(stored, 0.0)) + Decimal::fromDouble(qty)).toDouble();
        if (!std::isfinite(raised))
            throw DbError(QStringLiteral("The stock would be too large: nothing was added"));
        QSqlQuery query =
            exec(QStringLiteral("UPDATE products SET qty = ? WHERE id = ? AND qty IS NOT DISTINCT FROM ?"),
                 {raised, id, stored});
        // No row changed means the figure moved after it was read. The loop then reads again and,
        // if the product has since gone, returns.
        if (query.numRowsAffected() > 0)
            return;
        if (attempt == kAttempts)
            throw DbError(QStringLiteral("The stock kept changing: nothing was added"));
    }
}

void DBHelper::insertHistory(qint64 productId, double qty)
{
    // The history date is an ISO local moment, matching product_history's ISO entry in kDated.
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
    // Sets the stock to qty outright, unlike updateProductQty, which adds to it.
    return updateWhereId(QStringLiteral("materials"), id, {{QStringLiteral("qty"), qty}});
}

qint64 DBHelper::insertIngredient(const Values &values)
{
    return insertInto(QStringLiteral("ingredients"), values);
}

Records DBHelper::getIngredientsByDate(const QString &date)
{
    // Only rows whose date text equals the given text exactly are returned.
    return select(QStringLiteral("SELECT * FROM ingredients WHERE date = ?"), {date});
}

Records DBHelper::getIngredientPicks1()
{
    // The date column is TEXT, so rows are ordered character by character.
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
    // The LEFT JOIN keeps an item whose material is gone, with material_name then NULL.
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
    // A password value is stored only as its hash. A username that already exists replaces that
    // user's row instead of adding another.
    return insertInto(QStringLiteral("users"), hashed, QStringLiteral("username"));
}

std::optional<Record> DBHelper::getUser(const QString &username, const QString &password)
{
    const auto row = selectOne(QStringLiteral("SELECT * FROM users WHERE username = ?"), {username});
    // An unknown user and a wrong password both give no record.
    if (!row || !verifyPassword(password, row->value(QStringLiteral("password"))))
        return std::nullopt;
    return row;
}

QString DBHelper::hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES includes room for the terminating zero that crypto_pwhash_str writes.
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
    // A stored value counts as a hash only if it has the argon2id prefix, fits the buffer, and is
    // accepted by needs_rehash, which returns -1 for text that is not a valid hash string.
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

// Begun as the engine begins a document (on SQLite with the write lock taken at once).
DbTransaction::DbTransaction()
    : DbTransaction(DBHelper::database())
{
}

DbTransaction::DbTransaction(const QSqlDatabase &db)
    : m_db(db)
{
    // A save on the window's connection while the server is away is refused before it starts.
    if (isWindowConnection(m_db))
        DBHelper::refuseWhileAway();
    QSqlQuery begin(m_db);
    if (!begin.exec(DBHelper::engine()->beginWrite())) {
        DBHelper::noticeBroken(m_db);
        throw DbError(begin.lastError());
    }
    // Set only once BEGIN has succeeded. The destructor uses it to decide whether anything is
    // still to be rolled back.
    m_open = true;
}

DbTransaction::~DbTransaction()
{
    if (!m_open)
        return;
    // Left without a commit: a statement failed, perhaps because the connection broke under it
    // (then the server has rolled back already, and saying ROLLBACK would only wait).
    if (DBHelper::engine()->connectionBroken(m_db)) {
        DBHelper::noticeBroken(m_db);
        return;
    }
    // The ROLLBACK result is ignored, since a destructor must not throw.
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

void DbTransaction::commit()
{
    QSqlQuery end(m_db);
    if (!end.exec(QStringLiteral("COMMIT"))) {
        // Whether the commit reached the server is unknown when the connection broke: the
        // caller hears connectionLost() and asks again by the document's key once back.
        DbError error(end.lastError());
        const bool broken = DBHelper::engine()->connectionBroken(m_db);
        // When the connection is intact, m_open stays set so the destructor rolls back. When it is
        // broken, no rollback is tried.
        m_open = !broken;
        DBHelper::noticeBroken(m_db);
        // A broken connection whose error was not already classed as unreachable is rewrapped, so
        // the caller sees connectionLost().
        if (broken && !error.connectionLost())
            throw DbError(QStringLiteral("The database server cannot be reached: ") + error.text(),
                          DbError::Kind::Unreachable);
        throw error;
    }
    m_open = false;
    // changed() fires only after a commit succeeds.
    DBHelper::changed();
}

namespace {
std::function<void()> &changeListener()
{
    static std::function<void()> listener;
    return listener;
}
} // namespace

void DBHelper::setChangeListener(std::function<void()> listener)
{
    changeListener() = std::move(listener);
}

void DBHelper::changed()
{
    // Only the window thread's own writes: a listener belongs to the window.
    const QCoreApplication *app = QCoreApplication::instance();
    // Calls from other threads, or with no application instance, do nothing.
    if (changeListener() && app && QThread::currentThread() == app->thread())
        changeListener()();
}
