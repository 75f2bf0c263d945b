// The database file, its schema version and the record operations.
#include "support/exact_text.h"
#include "support/test_env.h"

#include "database/background.h"
#include "database/busy_wait.h"
#include "database/db_helper.h"
#include "database/row_cursor.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

const QStringList kTables = {"products",    "product_history",  "invoices",  "invoice_items",  "expenses", "materials",
                             "ingredients", "ingredient_picks", "purchases", "purchase_items", "users"};

QStringList tablesIn(QSqlDatabase db)
{
    QStringList names = db.tables();
    names.removeAll(QStringLiteral("sqlite_sequence"));
    names.sort();
    return names;
}

int userVersionOf(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA user_version"));
    q.next();
    return q.value(0).toInt();
}

// Prepares a database file by hand, outside DBHelper, as an earlier or later version left it.
void writeRawFile(const QString &path, const QStringList &statements)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(sql));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

qint64 count(const QString &table)
{
    return DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)->value("n").toLongLong();
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void firstOpen_createsFolderFileTablesAndVersion();
    void secondOpen_createsNothingAndKeepsRows();
    void existingVersion_endsAtOne_data();
    void existingVersion_endsAtOne();
    void openFailure_holdsNoConnectionAndRetries();
    void failingSchemaStep_leavesVersionZeroAndNoConnection();
    void schemaConstraints();
    void save_doesNotWaitForAWorkerRead();
    void getProductNames_failsWholeOnANullName();
    void products_orderAndLookupByName();
    void quantities_productAddsMaterialOverwrites();
    void updateProductQty_addsAsExactDecimals_data();
    void updateProductQty_addsAsExactDecimals();
    void updateWithEmptyValues_failsAndChangesNothing();
    void updateAndDeleteOfMissingId_returnZero();
    void purchaseItems_nullNameForDeletedMaterial();
    void ingredients_byDateAndTextOrder();
    void valuesWithQuotesAndSql_areStoredAsText();
    void insertHistory_usesClockInIsoForm();
    void passwords_hashedWithFreshSaltAndVerified();
    void verifyPassword_cases_data();
    void verifyPassword_cases();
    void insertUser_replacesOnConflict();
    void rowCursor_readsTheSameEitherWay_data();
    void rowCursor_readsTheSameEitherWay();
};

void TestStore::firstOpen_createsFolderFileTablesAndVersion()
{
    TestEnv env;
    const QString path = DBHelper::databasePath();
    QVERIFY(path.startsWith(env.home()));
    QVERIFY(path.endsWith(QStringLiteral("/Bresnova/canteen_db.db")));
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));

    QSqlDatabase db = DBHelper::database();
    QVERIFY(QFileInfo::exists(path));
    QStringList expected = kTables;
    expected.sort();
    QCOMPARE(tablesIn(db), expected);
    QCOMPARE(userVersionOf(db), 1);
    // Lines are found by their invoice without scanning every line ever sold.
    QSqlQuery plan(db);
    QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM invoice_items WHERE invoice_id = 1")));
    QVERIFY(plan.next());
    QVERIFY2(plan.value(3).toString().contains(QStringLiteral("USING INDEX")), qPrintable(plan.value(3).toString()));
}

void TestStore::secondOpen_createsNothingAndKeepsRows()
{
    TestEnv env;
    DBHelper::insertProduct({{"product_name", "Samosa"}, {"qty", 5.0}, {"price", 15.0}});
    // A table dropped by hand is not recreated: the create step does not run at version 1.
    DBHelper::exec(QStringLiteral("DROP TABLE ingredient_picks"));
    DBHelper::closeForTesting();

    QSqlDatabase db = DBHelper::database();
    QCOMPARE(userVersionOf(db), 1);
    QVERIFY(!db.tables().contains(QStringLiteral("ingredient_picks")));
    QCOMPARE(DBHelper::getProducts().size(), 1);
    QCOMPARE(DBHelper::getProducts().first().value("product_name").toString(), QStringLiteral("Samosa"));
}

void TestStore::existingVersion_endsAtOne_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("tablesMade");
    QTest::newRow("version 0 with existing tables gets the missing ones") << 0 << true;
    QTest::newRow("version 5 is set back to 1 without a schema step") << 5 << false;
}

void TestStore::existingVersion_endsAtOne()
{
    QFETCH(int, version);
    QFETCH(bool, tablesMade);
    TestEnv env;
    writeRawFile(DBHelper::databasePath(),
                 {QStringLiteral("CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, product_name TEXT, "
                                 "qty REAL, price REAL)"),
                  QStringLiteral("INSERT INTO products (product_name, qty, price) VALUES ('Tea', 3, 10)"),
                  QStringLiteral("PRAGMA user_version = %1").arg(version)});

    QSqlDatabase db = DBHelper::database();
    QCOMPARE(userVersionOf(db), 1);
    QCOMPARE(db.tables().contains(QStringLiteral("users")), tablesMade);
    QCOMPARE(DBHelper::getProducts().size(), 1);
}

void TestStore::openFailure_holdsNoConnectionAndRetries()
{
    TestEnv env;
    // A folder where the file should be: SQLite cannot open it.
    QDir().mkpath(DBHelper::databasePath());
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::database());
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::getProducts());
    QDir().rmdir(DBHelper::databasePath());
    QCOMPARE(DBHelper::getProducts().size(), 0);
}

void TestStore::failingSchemaStep_leavesVersionZeroAndNoConnection()
{
    TestEnv env;
    // An index already named like a later table: creating that table fails midway through.
    writeRawFile(DBHelper::databasePath(), {QStringLiteral("CREATE TABLE notes (body TEXT)"),
                                            QStringLiteral("CREATE INDEX materials ON notes (body)")});
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::database());
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::getProducts());
    QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore);

    // Nothing of the step stays: version 0 and none of the tables made before the failure.
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(DBHelper::databasePath());
        QVERIFY(raw.open());
        QCOMPARE(userVersionOf(raw), 0);
        QCOMPARE(tablesIn(raw), QStringList{QStringLiteral("notes")});
        QSqlQuery(raw).exec(QStringLiteral("DROP INDEX materials"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));

    // Once the obstacle is gone, the next use opens and builds the schema.
    QCOMPARE(userVersionOf(DBHelper::database()), 1);
    QVERIFY(DBHelper::database().tables().contains(QStringLiteral("users")));
}

void TestStore::save_doesNotWaitForAWorkerRead()
{
    // A save that had to wait for a reader would give up after this long.
    BusyWait::setLimitMs(300);
    const auto restore = qScopeGuard([] { BusyWait::setLimitMs(5000); });
    for (const char *name : {"Tea", "Coffee"})
        DBHelper::insertProduct({{QStringLiteral("product_name"), QString::fromLatin1(name)}});
    QVERIFY(DBHelper::usesWriteAheadLog());

    WorkerConnection worker(DBHelper::databasePath());
    QSqlQuery reading(worker.database());
    reading.setForwardOnly(true);
    QVERIFY(reading.exec(QStringLiteral("SELECT product_name FROM products ORDER BY id")));
    QVERIFY(reading.next()); // a read under way, as a report's load on its worker
    // Under a rollback journal this commit waits for the read to end, and gives up.
    DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Milk")}});
    QCOMPARE(count(QStringLiteral("products")), 3);
    // The read goes on in the file as it was when it began.
    QVERIFY(reading.next());
    QVERIFY(!reading.next());
    reading.finish();
    QSqlQuery again(worker.database());
    QVERIFY(again.exec(QStringLiteral("SELECT COUNT(*) FROM products")) && again.next());
    QCOMPARE(again.value(0).toInt(), 3);
}

void TestStore::getProductNames_failsWholeOnANullName()
{
    TestEnv env;
    DBHelper::insertProduct({{"product_name", "Samosa"}, {"qty", 5.0}});
    QCOMPARE(DBHelper::getProductNames(), QStringList{QStringLiteral("Samosa")});
    DBHelper::insertProduct({{"qty", 1.0}});
    DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 2.0}});
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::getProductNames());
}

void TestStore::schemaConstraints()
{
    TestEnv env;
    const qint64 id = DBHelper::insertMaterial({{"material", "Flour"}, {"unit", "kg"}});
    QCOMPARE(DBHelper::getMaterials().first().value("qty").toDouble(), 0.0);
    QCOMPARE(DBHelper::getMaterials().first().value("id").toLongLong(), id);
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::insertMaterial({{"unit", "kg"}}));
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::insertMaterial({{"material", "Salt"}}));

    const qint64 invoice = DBHelper::insertInto("invoices", {{"invoice_no", "INV-1"}});
    QCOMPARE(DBHelper::selectOne("SELECT status FROM invoices WHERE id = ?", {invoice})->value("status").toString(),
             QStringLiteral("open"));

    // Keys are declarations only: children stay when the parent goes.
    const qint64 purchase = DBHelper::insertPurchase({{"supplier_name", "Metro"}, {"date", "05/03/2025"}});
    DBHelper::insertPurchaseItem({{"purchase_id", purchase}, {"material_id", id}, {"qty", 2.0}, {"unit", "kg"}});
    QCOMPARE(DBHelper::deleteMaterial(id), 1);
    QCOMPARE(count("purchase_items"), 1);

    DBHelper::insertInto("users", {{"username", "admin"}});
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::insertInto("users", {{"username", "admin"}}));

    // Ids are never reused after a delete.
    const qint64 a = DBHelper::insertProduct({{"product_name", "A"}});
    DBHelper::deleteProduct(a);
    QCOMPARE(DBHelper::insertProduct({{"product_name", "B"}}), a + 1);
}

void TestStore::products_orderAndLookupByName()
{
    TestEnv env;
    const qint64 a = DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 1.0}});
    DBHelper::insertProduct({{"product_name", "Coffee"}});
    DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 2.0}});

    const Records rows = DBHelper::getProducts();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].value("id").toLongLong(), a + 2);
    QCOMPARE(rows[2].value("id").toLongLong(), a);
    QCOMPARE(DBHelper::getProductNames(), (QStringList{"Tea", "Coffee", "Tea"}));

    QCOMPARE(DBHelper::getProductByName("Tea")->value("id").toLongLong(), a);
    QVERIFY(!DBHelper::getProductByName("tea"));
    QVERIFY(!DBHelper::getProductByName(" Tea"));
    QVERIFY(!DBHelper::getProductByName("Tea "));
}

void TestStore::quantities_productAddsMaterialOverwrites()
{
    TestEnv env;
    const qint64 product = DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 4.0}});
    DBHelper::updateProductQty(product, 2.5);
    QCOMPARE(DBHelper::getProducts().first().value("qty").toDouble(), 6.5);
    const qint64 noStock = DBHelper::insertProduct({{"product_name", "Bun"}});
    DBHelper::updateProductQty(noStock, 3.0);
    QCOMPARE(DBHelper::getProducts().first().value("qty").toDouble(), 3.0);

    const qint64 material = DBHelper::insertMaterial({{"material", "Milk"}, {"qty", 4.0}, {"unit", "l"}});
    QCOMPARE(DBHelper::updateMaterialQty(material, 2.5), 1);
    QCOMPARE(DBHelper::getMaterials().first().value("qty").toDouble(), 2.5);
}

void TestStore::updateProductQty_addsAsExactDecimals_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QList<double>>("added");
    QTest::addColumn<QString>("stockAfter");
    QTest::newRow("0.1 + 0.2") << QVariant(0.1) << QList<double>{0.2} << "0.3";
    QTest::newRow("taken back to nothing") << QVariant(0.3) << QList<double>{-0.1, -0.2} << "0";
    QTest::newRow("no stock figure counts as 0") << QVariant() << QList<double>{0.1, 0.2} << "0.3";
    QTest::newRow("a drifted stock is the stock meant") << QVariant(0.1 + 0.2) << QList<double>{0.7} << "1";
    QTest::newRow("beyond the largest real: refused") << QVariant(1.7e308) << QList<double>{1e308} << "1.7e+308";
}

void TestStore::updateProductQty_addsAsExactDecimals()
{
    QFETCH(QVariant, stored);
    QFETCH(QList<double>, added);
    QFETCH(QString, stockAfter);
    TestEnv env;
    const qint64 id = DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", stored}});
    bool refused = false;
    for (double qty : added) {
        try {
            DBHelper::updateProductQty(id, qty);
        } catch (const DbError &) {
            refused = true;
        }
    }
    QCOMPARE(refused, stockAfter == QLatin1String("1.7e+308"));
    QCOMPARE(exactText(DBHelper::getProducts().first().value("qty")), stockAfter);
}

void TestStore::updateWithEmptyValues_failsAndChangesNothing()
{
    TestEnv env;
    const qint64 id = DBHelper::insertExpense({{"expense_type", "Gas"}, {"amount", 900.0}});
    try {
        DBHelper::updateExpense(id, {});
        QFAIL("an empty update went through");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), QStringLiteral("Empty values"));
    }
    QCOMPARE(DBHelper::getExpenses().first().value("amount").toDouble(), 900.0);

    // A NULL value clears the column; the others keep theirs.
    QCOMPARE(DBHelper::updateExpense(id, {{"expense_type", QVariant()}, {"amount", 950.0}}), 1);
    const Record row = DBHelper::getExpenses().first();
    QVERIFY(row.value("expense_type").isNull());
    QCOMPARE(row.value("amount").toDouble(), 950.0);
}

void TestStore::updateAndDeleteOfMissingId_returnZero()
{
    TestEnv env;
    QCOMPARE(DBHelper::updateProduct(42, {{"qty", 1.0}}), 0);
    QCOMPARE(DBHelper::deleteProduct(42), 0);
    QCOMPARE(DBHelper::updateMaterialQty(42, 1.0), 0);
}

void TestStore::purchaseItems_nullNameForDeletedMaterial()
{
    TestEnv env;
    const qint64 flour = DBHelper::insertMaterial({{"material", "Flour"}, {"unit", "kg"}});
    const qint64 oil = DBHelper::insertMaterial({{"material", "Oil"}, {"unit", "l"}});
    const qint64 purchase = DBHelper::insertPurchase({{"supplier_name", "Metro"}, {"date", "05/03/2025"}});
    DBHelper::insertPurchaseItem({{"purchase_id", purchase}, {"material_id", flour}, {"qty", 10.0}, {"unit", "kg"}});
    DBHelper::insertPurchaseItem({{"purchase_id", purchase}, {"material_id", oil}, {"qty", 5.0}, {"unit", "l"}});
    DBHelper::deleteMaterial(flour);

    const Records lines = DBHelper::getPurchaseItemsWithNames(purchase);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QStringList(lines[0].keys()),
             (QStringList{"id", "material_id", "material_name", "purchase_id", "qty", "unit"}));
    QVERIFY(lines[0].value("material_name").isNull());
    QCOMPARE(lines[1].value("material_name").toString(), QStringLiteral("Oil"));
    QVERIFY(DBHelper::getPurchaseItemsWithNames(purchase + 1).isEmpty());
}

void TestStore::ingredients_byDateAndTextOrder()
{
    TestEnv env;
    DBHelper::insertIngredient({{"item_name", "Flour"}, {"qty", 1.0}, {"unit", "kg"}, {"date", "01/02/2025"}});
    DBHelper::insertIngredient({{"item_name", "Oil"}, {"qty", 1.0}, {"unit", "l"}, {"date", "31/01/2025"}});
    DBHelper::insertIngredient({{"item_name", "Salt"}, {"qty", 1.0}, {"unit", "kg"}, {"date", "05/03/2025"}});

    const Records day = DBHelper::getIngredientsByDate("05/03/2025");
    QCOMPARE(day.size(), 1);
    QCOMPARE(day.first().value("item_name").toString(), QStringLiteral("Salt"));
    // Text order on the day-first form: 31/01 before 05/03 before 01/02.
    const Records all = DBHelper::getIngredientPicks1();
    QCOMPARE(all[0].value("date").toString(), QStringLiteral("31/01/2025"));
    QCOMPARE(all[2].value("date").toString(), QStringLiteral("01/02/2025"));
}

void TestStore::valuesWithQuotesAndSql_areStoredAsText()
{
    TestEnv env;
    const QString nasty = QStringLiteral("Tea'); DROP TABLE products; --");
    const qint64 id = DBHelper::insertProduct({{"product_name", nasty}, {"qty", 1.0}});
    QCOMPARE(DBHelper::getProductByName(nasty)->value("id").toLongLong(), id);
    DBHelper::updateProduct(id, {{"product_name", QStringLiteral("O'Brien \"x\"")}});
    QCOMPARE(DBHelper::getProducts().first().value("product_name").toString(), QStringLiteral("O'Brien \"x\""));
    QVERIFY(!DBHelper::getUser(QStringLiteral("' OR '1'='1"), QStringLiteral("' OR '1'='1")));
}

void TestStore::insertHistory_usesClockInIsoForm()
{
    TestEnv env;
    DBHelper::insertHistory(7, 2.5);
    const Record row = *DBHelper::selectOne(QStringLiteral("SELECT * FROM product_history"));
    QCOMPARE(row.value("product_id").toLongLong(), 7);
    QCOMPARE(row.value("qty_added").toDouble(), 2.5);
    QCOMPARE(row.value("date").toString(), QStringLiteral("2025-03-05T14:07:09.123"));
}

void TestStore::passwords_hashedWithFreshSaltAndVerified()
{
    TestEnv env;
    const Values account = {{"business_name", "Sunrise"}, {"username", "admin"}, {"password", "s3cret"}};
    DBHelper::insertUser(account);
    const QString first = DBHelper::selectOne("SELECT password FROM users")->value("password").toString();
    QVERIFY(first != QStringLiteral("s3cret"));
    QVERIFY(first.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(DBHelper::getUser("admin", "s3cret"));

    DBHelper::insertUser(account);
    const QString second = DBHelper::selectOne("SELECT password FROM users")->value("password").toString();
    QVERIFY(second != first);
    QCOMPARE(DBHelper::getUser("admin", "s3cret")->value("business_name").toString(), QStringLiteral("Sunrise"));
    QVERIFY(!DBHelper::getUser("admin", "S3cret"));
    QVERIFY(!DBHelper::getUser("Admin", "s3cret"));
}

void TestStore::verifyPassword_cases_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("matches");
    const QString hash = DBHelper::hashPassword(QStringLiteral("pa ss"));
    QTest::newRow("hash, right") << "pa ss" << QVariant(hash) << true;
    QTest::newRow("hash, wrong") << "pass" << QVariant(hash) << false;
    QTest::newRow("hash text typed as password") << hash << QVariant(hash) << false;
    QTest::newRow("legacy plain, equal") << "old" << QVariant("old") << true;
    QTest::newRow("legacy plain, case differs") << "Old" << QVariant("old") << false;
    QTest::newRow("null never matches") << "" << QVariant() << false;
    QTest::newRow("damaged hash is plain text") << "$argon2id$x" << QVariant("$argon2id$x") << true;
}

void TestStore::verifyPassword_cases()
{
    QFETCH(QString, password);
    QFETCH(QVariant, stored);
    QFETCH(bool, matches);
    QCOMPARE(DBHelper::verifyPassword(password, stored), matches);
}

void TestStore::insertUser_replacesOnConflict()
{
    TestEnv env;
    const qint64 first = DBHelper::insertUser({{"username", "admin"}, {"password", "a"}});
    const qint64 second = DBHelper::insertUser({{"username", "admin"}, {"password", "b"}, {"mobile", "1"}});
    QVERIFY(second > first);
    QCOMPARE(count("users"), 1);
    QVERIFY(DBHelper::getUser("admin", "b"));
}

void TestStore::rowCursor_readsTheSameEitherWay_data()
{
    QTest::addColumn<bool>("portable");
    QTest::newRow("straight from SQLite") << false;
    QTest::newRow("through QSqlQuery") << true;
}

void TestStore::rowCursor_readsTheSameEitherWay()
{
    QFETCH(bool, portable);
    TestEnv env;
    RowCursor::forcePortableForTesting(portable);
    DBHelper::insertProduct({{"product_name", QStringLiteral("Chai ₹ चाय")}, {"qty", 2.5}, {"price", QVariant()}});
    DBHelper::insertProduct({{"product_name", QVariant()}, {"qty", qlonglong(7)}});
    {
        RowCursor rows(QStringLiteral("SELECT id, product_name, qty, price FROM products WHERE id >= ? ORDER BY id"),
                       {qlonglong(1)});
        QCOMPARE(rows.columnCount(), 4);
        QCOMPARE(rows.columnIndex(QStringLiteral("qty")), 2);
        QCOMPARE(rows.columnIndex(QStringLiteral("nope")), -1);
        QVERIFY(rows.next());
        QCOMPARE(rows.integer(0), 1);
        QCOMPARE(rows.text(1).toString(), QStringLiteral("Chai ₹ चाय"));
        QCOMPARE(QString::fromUtf8(rows.utf8(1)), QStringLiteral("Chai ₹ चाय"));
        QCOMPARE(rows.real(2), 2.5);
        QVERIFY(rows.isNull(3));
        QVERIFY(rows.next());
        QVERIFY(rows.isNull(1));
        QVERIFY(rows.text(1).isNull());
        QCOMPARE(rows.real(2), 7.0);
        QVERIFY(!rows.next());
    }
    QVERIFY_THROWS_EXCEPTION(DbError, RowCursor(QStringLiteral("SELECT * FROM no_such_table")));
    RowCursor::forcePortableForTesting(false);
}

CANTEEN_TEST_MAIN(TestStore)
#include "tst_store.moc"
