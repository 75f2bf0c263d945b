#pragma once

#include "core/record.h"
#include "db_error.h"
#include "engine.h"
#include "schema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <memory>
#include <optional>

// Owns the one connection to the canteen database (a SQLite file or a server) and the named record operations.
// Every operation runs one statement with positional parameters and throws DbError on failure.
class DBHelper {
public:
    DBHelper() = delete;

    static constexpr int schemaVersion = Schema::kVersion;

    // The open connection, opened (folder, file, schema) on first use.
    static QSqlDatabase database();
    // The engine the next connection opens (SQLite unless a server was chosen). Choosing one
    // closes the connection held now.
    static void useEngine(std::shared_ptr<const Engine> engine);
    static std::shared_ptr<const Engine> engine();
    static QString databasePath();
    // Closes the connection so that the next call opens the file again (a restore replaces the
    // file underneath; tests start afresh).
    static void close();
    static bool isOpen();
    static void closeForTesting() { close(); }

    // Said to the operator when the file cannot keep its writes in a write-ahead log (a file on
    // a network share) and keeps the rollback journal instead.
    static const QString noWriteAheadLogText;
    // Where the database tells the operator something about the file, once per run: handed to
    // `handler` at once, or when one is set if none is yet. The handler answers false when it
    // has nowhere to show it any more (its window is gone); the text then waits for the next.
    static void setNoticeHandler(std::function<bool(const QString &)> handler);
    // Tells the operator `text` through the handler, once per run.
    static void notify(const QString &text);
    // Called on the window thread after each write of the program's own (a committed transaction,
    // a row inserted, changed or deleted), for figures that follow the stock; empty: none.
    static void setChangeListener(std::function<void()> listener);
    static void changed();
    // Whether the open connection keeps its writes in a write-ahead log.
    static bool usesWriteAheadLog();
    // Opens the file through another of SQLite's file layers (one without shared memory, as a
    // network share has), and forgets what was said, so a test can meet a file that refuses the log.
    static void setFileLayerForTesting(const QString &vfs);

    // A server that went away. While it is away every statement on the window thread's
    // connection (a save, a record edit, a look-up) is refused at once with
    // DbError::unreachableText instead of waiting for a network that does not answer. The
    // server watch says when it is away and back; a statement of this connection that finds the
    // connection broken says it too, through the handler (called on the window thread).
    static bool serverAway();
    static void setServerAway(bool away);
    static void setLostHandler(std::function<void()> handler);
    // Throws DbError::unreachable() while the server is away.
    static void refuseWhileAway();
    // Called where a statement on `db` failed: when `db` is the window thread's connection and has
    // broken, the server counts as away from now on.
    static void noticeBroken(const QSqlDatabase &db);
    // Opens the window thread's connection again after the server came back: a new session with
    // the same settings, without the schema check of the first open. Throws DbError.
    static void reconnect();

    // Runs a statement with positional parameters on the shared connection.
    static QSqlQuery exec(const QString &sql, const QVariantList &params = {});
    static Records select(const QString &sql, const QVariantList &params = {});
    // Every row of one statement without parameters on `db` (a worker's own connection).
    static Records selectOn(const QSqlDatabase &db, const QString &sql);
    static std::optional<Record> selectOne(const QString &sql, const QVariantList &params = {});
    static Record recordOf(const QSqlQuery &query);
    // The account whose business heads bills and slips: the first one made, whoever is signed in.
    // None when there is no account or it cannot be read (a heading is never worth a refusal).
    static std::optional<Record> headingProfile();

    // products
    static Records getProducts();
    static QStringList getProductNames();
    static std::optional<Record> getProductByName(const QString &name);
    static qint64 insertProduct(const Values &values);
    static int updateProduct(qint64 id, const Values &values);
    static int deleteProduct(qint64 id);
    // Adds `qty` to the stored stock as exact decimals (0.1 + 0.2 is 0.3).
    static void updateProductQty(qint64 id, double qty);
    static void insertHistory(qint64 productId, double qty);

    // expenses
    static Records getExpenses();
    static qint64 insertExpense(const Values &values);
    static int updateExpense(qint64 id, const Values &values);
    static int deleteExpense(qint64 id);

    // materials and what is made of them
    static Records getMaterials();
    static qint64 insertMaterial(const Values &values);
    static int updateMaterial(qint64 id, const Values &values);
    static int deleteMaterial(qint64 id);
    static int updateMaterialQty(qint64 id, double qty);
    static qint64 insertIngredient(const Values &values);
    static Records getIngredientsByDate(const QString &date);
    static Records getIngredientPicks1();
    static Records getPurchases();
    static qint64 insertPurchase(const Values &values);
    static qint64 insertPurchaseItem(const Values &values);
    static Records getPurchaseItemsWithNames(qint64 purchaseId);

    // accounts
    static qint64 insertUser(const Values &values);
    static std::optional<Record> getUser(const QString &username, const QString &password);
    static QString hashPassword(const QString &password);
    static bool verifyPassword(const QString &password, const QVariant &stored);

    // Shared statement forms; table and column names come from the program, never from input.
    // With `replaceOn` (a unique column), a row with the same value there is replaced.
    static qint64 insertInto(const QString &table, const Values &values, const QString &replaceOn = {});
    static int updateWhereId(const QString &table, qint64 id, const Values &values);
    static int deleteWhereId(const QString &table, qint64 id);

    // The eleven tables, each made only when missing (the schema's first step).
    static void _createTables(QSqlDatabase &db);
    // The same in `engine`'s words, on a connection of that engine.
    static void _createTables(QSqlDatabase &db, const Engine &engine);
};

// Rolls back unless committed: each logical change is one guarded transaction.
class DbTransaction {
public:
    DbTransaction();
    // On another connection that may write.
    explicit DbTransaction(const QSqlDatabase &db);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;
    void commit();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};
