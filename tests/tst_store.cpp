// The database file, its schema version and the record operations; with CANTEEN_TEST_ENGINE=postgresql
// the record operations run against a server.
#include "support/exact_text.h"
#include "support/test_env.h"

#include "database/background.h"
#include "database/busy_wait.h"
#include "database/day_columns.h"
#include "database/db_helper.h"
#include "database/ingredient_store.h"
#include "database/invoice_store.h"
#include "database/purchase_store.h"
#include "database/row_cursor.h"
#include "database/schema.h"
#include "pages/invoice_rows.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The eleven record tables of the schema. The first-open test adds six more names to this list
// before comparing.
const QStringList kTables = {"products",    "product_history",  "invoices",  "invoice_items",  "expenses", "materials",
                             "ingredients", "ingredient_picks", "purchases", "purchase_items", "users"};

// Lists the connection's tables sorted, without sqlite_sequence. SQLite creates that table on its
// own once any table uses AUTOINCREMENT.
QStringList tablesIn(QSqlDatabase db)
{
    QStringList names = db.tables();
    names.removeAll(QStringLiteral("sqlite_sequence"));
    names.sort();
    return names;
}

int userVersionOf(QSqlDatabase db)
{
    return Schema::versionOf(db);
}

// What is about the SQLite file itself (its folder, journal, a file written by hand) is not run
// against a server.
#define ABOUT_THE_FILE()                                                                                               \
    if (TestEnv::onServer())                                                                                           \
    QSKIP("about the SQLite file")

// Prepares a database file by hand, outside DBHelper, as an earlier or later version left it.
void writeRawFile(const QString &path, const QStringList &statements)
{
    // The folder is made first, because SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner scope ends every QSqlDatabase handle before removeDatabase. Otherwise Qt warns
        // that the connection is still in use and keeps it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            // A failed QVERIFY here returns only from this helper. The calling test goes on and
            // then fails on its own checks.
            QVERIFY2(q.exec(sql), qPrintable(sql));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

qint64 count(const QString &table)
{
    // Dereferenced without a check, because a COUNT(*) query always returns exactly one row. The
    // alias gives the value a name to read it by.
    return DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)->value("n").toLongLong();
}

} // namespace

// Tests marked ABOUT_THE_FILE skip on a server. The rest run against whichever engine TestEnv has
// chosen.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void firstOpen_createsFolderFileTablesAndVersion();
    void secondOpen_createsNothingAndKeepsRows();
    void existingVersion_endsAtCurrent_data();
    void existingVersion_endsAtCurrent();
    void upgrade_fillsDaysAndTallyOfEveryRow();
    void upgrade_stoppedLeavesTheFileAsItWas();
    void upgradeFromVersionTwo_addsTheCounterAndKeepsEveryBill();
    void dayColumns_readTheStoredTexts_data();
    void dayColumns_readTheStoredTexts();
    void saves_writeTheDayBesideTheText();
    void tally_followsEveryWriteOfABill();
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
    ABOUT_THE_FILE();
    TestEnv env;
    // The path lies under TestEnv's home, and its folder does not exist yet. This proves that the
    // first database() call creates both the folder and the file.
    const QString path = DBHelper::databasePath();
    QVERIFY(path.startsWith(env.home()));
    QVERIFY(path.endsWith(QStringLiteral("/Bresnova/canteen_db.db")));
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));

    QSqlDatabase db = DBHelper::database();
    QVERIFY(QFileInfo::exists(path));
    // The eleven tables, the counts kept beside them, the keys documents were saved under, the day
    // closes and the recipes.
    QStringList expected = kTables
                           + QStringList{QStringLiteral("invoice_tally"), QStringLiteral("production_tally"),
                                         QStringLiteral("saved_documents"), QStringLiteral("day_closes"),
                                         QStringLiteral("day_close_lines"), QStringLiteral("recipes")};
    expected.sort();
    // Both lists are sorted, so their order does not matter. Seventeen names: the eleven tables
    // plus six.
    QCOMPARE(tablesIn(db), expected);
    QCOMPARE(userVersionOf(db), DBHelper::schemaVersion);
    // Lines are found by their invoice without scanning every line ever sold.
    QSqlQuery plan(db);
    QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM invoice_items WHERE invoice_id = 1")));
    QVERIFY(plan.next());
    // Column 3 of EXPLAIN QUERY PLAN holds the plan's detail text, which names the index when a
    // lookup uses one instead of a scan.
    QVERIFY2(plan.value(3).toString().contains(QStringLiteral("USING INDEX")), qPrintable(plan.value(3).toString()));
}

void TestStore::secondOpen_createsNothingAndKeepsRows()
{
    TestEnv env;
    DBHelper::insertProduct({{"product_name", "Samosa"}, {"qty", 5.0}, {"price", 15.0}});
    // A table dropped by hand is not recreated: the create step does not run on a current file.
    DBHelper::exec(QStringLiteral("DROP TABLE ingredient_picks"));
    // Dropping DBHelper's connection makes the next database() call open the file again and run
    // its version check.
    DBHelper::closeForTesting();

    QSqlDatabase db = DBHelper::database();
    QCOMPARE(userVersionOf(db), DBHelper::schemaVersion);
    QVERIFY(!db.tables().contains(QStringLiteral("ingredient_picks")));
    // The row written before the reopen is still there: a second open neither recreates nor
    // empties tables.
    QCOMPARE(DBHelper::getProducts().size(), 1);
    QCOMPARE(DBHelper::getProducts().first().value("product_name").toString(), QStringLiteral("Samosa"));
}

void TestStore::existingVersion_endsAtCurrent_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("opens");
    // At version 0 the create step runs over a file that already has products. It keeps that table
    // and its row, and adds only the missing tables.
    QTest::newRow("version 0 with existing tables gets the missing ones") << 0 << true;
    QTest::newRow("version 1 is upgraded") << 1 << true;
    // A newer program's file is never set back: its later steps would be lost.
    QTest::newRow("a newer version is refused and left untouched") << DBHelper::schemaVersion + 3 << false;
}

void TestStore::existingVersion_endsAtCurrent()
{
    ABOUT_THE_FILE();
    QFETCH(int, version);
    QFETCH(bool, opens);
    TestEnv env;
    // The hand-written file has only products with one row, then sets user_version to the version
    // under test.
    writeRawFile(DBHelper::databasePath(),
                 {QStringLiteral("CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, product_name TEXT, "
                                 "qty REAL, price REAL)"),
                  QStringLiteral("INSERT INTO products (product_name, qty, price) VALUES ('Tea', 3, 10)"),
                  QStringLiteral("PRAGMA user_version = %1").arg(version)});

    if (!opens) {
        try {
            DBHelper::database();
            QFAIL("a newer file was opened");
        } catch (const DbError &e) {
            // The refusal is a DbError whose text is exactly Schema::newerText for the version
            // found in the file.
            QCOMPARE(e.text(), Schema::newerText(version));
        }
        QVERIFY(!DBHelper::isOpen());
        // Opening the file by hand shows it was not touched: the same version and still only the
        // products table.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(DBHelper::databasePath());
        QVERIFY(raw.open());
        QCOMPARE(userVersionOf(raw), version);
        QCOMPARE(tablesIn(raw), QStringList{QStringLiteral("products")});
        raw.close();
        // Assigning an empty QSqlDatabase drops the last handle, so removeDatabase can release the
        // connection.
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        return;
    }
    // Versions 0 and 1 both end at the current version with the product row kept, but only version
    // 0 creates the users table.
    QSqlDatabase db = DBHelper::database();
    QCOMPARE(userVersionOf(db), DBHelper::schemaVersion);
    // At version 1 the tables are taken as they are.
    QCOMPARE(db.tables().contains(QStringLiteral("users")), version == 0);
    QCOMPARE(DBHelper::getProducts().size(), 1);
}

namespace {

// A file as the first version of the program left it, with rows of every dated kind.
void writeVersionOneFile()
{
    const QString path = DBHelper::databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(path);
        QVERIFY(raw.open());
        // DBHelper's own create step is run on the raw connection, so the tables match what the
        // program makes. Then the dated rows and version 1 are written.
        DBHelper::_createTables(raw);
        // The invoice texts cover a day-first date with leading zeros, one without, a day that
        // does not exist, an empty date, a null date, a closed bill, and an id of 5000 that falls
        // into a later tally block.
        const QStringList rows = {
            "INSERT INTO invoices (invoice_no, date, total_amount, status) VALUES ('A', '05/03/2025 11:59 PM', 10, 'open')",
            "INSERT INTO invoices (invoice_no, date, total_amount) VALUES ('B', '5/3/2025 12:05 AM', 20)",
            "INSERT INTO invoices (invoice_no, date, total_amount) VALUES ('C', '31/02/2025 10:00 AM', 30)",
            "INSERT INTO invoices (invoice_no, date, total_amount) VALUES ('D', '', 40)",
            "INSERT INTO invoices (invoice_no, date, total_amount) VALUES ('E', NULL, 50)",
            "INSERT INTO invoices (invoice_no, date, total_amount, status) VALUES ('F', '06/03/2025 01:00 PM', 60, 'close')",
            "INSERT INTO invoices (id, invoice_no, date, total_amount) VALUES (5000, 'G', '07/03/2025 12:30 PM', 70)",
            "INSERT INTO product_history (product_id, qty_added, date) VALUES (1, 5, '2025-03-05T14:07:09.123')",
            "INSERT INTO purchases (supplier_name, date) VALUES ('Ravi', '04/03/2025')",
            "INSERT INTO ingredients (item_name, qty, unit, date) VALUES ('Rice', 2, 'kg', '01/02/2025')",
            "INSERT INTO expenses (expense_type, expense_date, entry_date, amount) VALUES ('Gas', '28/02/2025', "
            "'01/03/2025', 5)",
            "PRAGMA user_version = 1",
        };
        for (const QString &sql : rows)
            QVERIFY2(QSqlQuery(raw).exec(sql), qPrintable(sql));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

qint64 jd(int y, int m, int d)
{
    // The Julian day number, which is the form the day columns hold.
    return QDate(y, m, d).toJulianDay();
}

// The tally as kept, without the emptied entries.
QList<QList<qint64>> tally()
{
    QList<QList<qint64>> out;
    // Ordering by day and then block gives a fixed list to compare. Entries that have dropped to
    // zero are left out.
    for (const Record &r : DBHelper::select(
             QStringLiteral("SELECT day, block, shown FROM invoice_tally WHERE shown <> 0 ORDER BY day, block")))
        out.append({r.value("day").toLongLong(), r.value("block").toLongLong(), r.value("shown").toLongLong()});
    return out;
}

QVariant dayOf(const QString &table, const QString &column, qint64 id)
{
    // The column and table names are put into the text with arg, because they cannot be bound. The
    // id is bound as a parameter.
    return DBHelper::selectOne(QStringLiteral("SELECT %1 AS d FROM %2 WHERE id = ?").arg(column, table), {id})
        ->value("d");
}

} // namespace

void TestStore::upgrade_fillsDaysAndTallyOfEveryRow()
{
    ABOUT_THE_FILE();
    TestEnv env;
    writeVersionOneFile();
    QSqlDatabase db = DBHelper::database();
    QCOMPARE(userVersionOf(db), DBHelper::schemaVersion);

    const QVariant none;
    // Expected day and minute of each invoice, in id order. 11:59 PM gives 23×60+59 = 1439, and
    // 12:05 AM gives 5, because 12 AM is hour 0. The day that does not exist still gets 600. 1:00
    // PM gives 780, and 12:30 PM gives 750.
    const QList<QPair<QVariant, QVariant>> invoiceDays = {
        {jd(2025, 3, 5), 23 * 60 + 59}, {jd(2025, 3, 5), 5}, {none, 10 * 60}, {none, none},
        {none, none},                    {jd(2025, 3, 6), 13 * 60},          {jd(2025, 3, 7), 12 * 60 + 30}};
    const Records invoices = DBHelper::select(QStringLiteral("SELECT day, minute FROM invoices ORDER BY id"));
    QCOMPARE(invoices.size(), invoiceDays.size());
    for (int i = 0; i < invoices.size(); ++i) {
        QCOMPARE(invoices[i].value("day").isNull(), invoiceDays[i].first.isNull());
        QCOMPARE(invoices[i].value("minute").isNull(), invoiceDays[i].second.isNull());
        if (!invoiceDays[i].first.isNull())
            QCOMPARE(invoices[i].value("day").toLongLong(), invoiceDays[i].first.toLongLong());
        if (!invoiceDays[i].second.isNull())
            QCOMPARE(invoices[i].value("minute").toLongLong(), invoiceDays[i].second.toLongLong());
    }
    // The history day comes from the date part of its ISO text. The others come from the day-first
    // text, and for expenses it is expense_date that is read, not entry_date.
    QCOMPARE(dayOf("product_history", "day", 1).toLongLong(), jd(2025, 3, 5));
    QCOMPARE(dayOf("purchases", "day", 1).toLongLong(), jd(2025, 3, 4));
    QCOMPARE(dayOf("ingredients", "day", 1).toLongLong(), jd(2025, 2, 1));
    QCOMPARE(dayOf("expenses", "expense_day", 1).toLongLong(), jd(2025, 2, 28));
    // Listed: A and B on 5 March, C under no day, G in a later block; not D, E (no date) or F (closed).
    const QList<QList<qint64>> expected = {{-1, 0, 1}, {jd(2025, 3, 5), 0, 2}, {jd(2025, 3, 7), 5000 >> 10, 1}};
    // Each entry is (day, block, shown). A day of -1 holds open bills with a date but no real day.
    // The block is the id shifted right by 10, so ids below 1024 fall in block 0, and 5000 >> 10
    // is 4.
    QCOMPARE(tally(), expected);

    // A range of days is read through an index, not by stepping every row.
    for (const QString &sql : {QStringLiteral("SELECT id FROM invoices WHERE day BETWEEN 1 AND 2"),
                               QStringLiteral("SELECT id FROM expenses WHERE expense_day BETWEEN 1 AND 2"),
                               QStringLiteral("SELECT id FROM ingredients ORDER BY date DESC")}) {
        QSqlQuery plan(db);
        QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
        QVERIFY(plan.next());
        // The check is for "INDEX" rather than "USING INDEX", so a plan using a covering index
        // also passes.
        QVERIFY2(plan.value(3).toString().contains(QStringLiteral("INDEX")), qPrintable(sql));
    }
}

void TestStore::upgrade_stoppedLeavesTheFileAsItWas()
{
    ABOUT_THE_FILE();
    TestEnv env;
    writeVersionOneFile();
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(DBHelper::databasePath());
        QVERIFY(raw.open());
        qint64 seenTotal = -1, calls = 0;
        // The callback gets (done, total). It returns true only on its first call with nothing
        // done, which stops the upgrade at once with Schema::Stopped.
        QVERIFY_THROWS_EXCEPTION(Schema::Stopped, Schema::bringUpToDate(raw, [&](qint64 done, qint64 total) {
                                     seenTotal = total;
                                     return ++calls == 1 && done == 0;
                                 }));
        // Eleven dated rows: seven invoices, one history row, one purchase, one ingredient and one
        // expense.
        QCOMPARE(seenTotal, 11); // every dated row of the file
        // Still version 1, with no day column and no tally table: the stopped upgrade left none of
        // its changes in the file.
        QCOMPARE(userVersionOf(raw), 1);
        QVERIFY(!raw.record(QStringLiteral("invoices")).contains(QStringLiteral("day")));
        QVERIFY(!raw.tables().contains(QStringLiteral("invoice_tally")));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    // The next start does it whole.
    QCOMPARE(userVersionOf(DBHelper::database()), DBHelper::schemaVersion);
    QCOMPARE(dayOf("invoices", "day", 1).toLongLong(), jd(2025, 3, 5));
}

void TestStore::upgradeFromVersionTwo_addsTheCounterAndKeepsEveryBill()
{
    TestEnv env;
    const qint64 tea = DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 10.0}, {"price", 5.0}});
    bill::Bill b;
    b.add({tea, QStringLiteral("Tea"), 2, 5.0, 10.0});
    // Saving through InvoiceStore gives both bills their day, minute and tally entry, like bills
    // made at version 2.
    InvoiceStore::save(b, QStringLiteral("INV-1"), QStringLiteral("05/03/2025 02:07 PM"));
    InvoiceStore::save(b, QStringLiteral("INV-2"), QStringLiteral("06/03/2025 09:15 AM"));
    // Closing the second bill takes it out of the tally, so the kept tally holds only the first
    // bill.
    DBHelper::exec(QStringLiteral("UPDATE invoices SET status = 'close' WHERE invoice_no = 'INV-2'"));
    // The database as version 2 left it: everything but the counter.
    DBHelper::exec(QStringLiteral("DROP INDEX invoices_by_counter"));
    // The index is dropped first, because SQLite refuses to drop a column that an index still
    // uses.
    DBHelper::exec(QStringLiteral("ALTER TABLE invoices DROP COLUMN counter"));
    {
        QSqlDatabase db = DBHelper::database();
        // The inner scope ends this handle before closeForTesting drops DBHelper's connection.
        DBHelper::engine()->setSchemaVersion(db, 2);
    }
    // These columns leave out counter, so rows read before and after the upgrade compare equal
    // despite the new column.
    const QString columns = QStringLiteral("id, invoice_no, date, total_amount, status, day, minute");
    const Records bills =
        DBHelper::select(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM invoices ORDER BY id"));
    const Records lines = DBHelper::select(QStringLiteral("SELECT * FROM invoice_items ORDER BY id"));
    const QList<QList<qint64>> counted = tally();
    QCOMPARE(bills.size(), 2);
    DBHelper::closeForTesting(); // the next start finds version 2

    QSqlDatabase db = DBHelper::database();
    QCOMPARE(userVersionOf(db), DBHelper::schemaVersion);
    QVERIFY(db.record(QStringLiteral("invoices")).contains(QStringLiteral("counter")));
    // Bills, lines and tally come through the upgrade unchanged, and every existing bill gets a
    // null counter.
    QCOMPARE(DBHelper::select(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM invoices ORDER BY id")),
             bills);
    QCOMPARE(DBHelper::select(QStringLiteral("SELECT * FROM invoice_items ORDER BY id")), lines);
    QCOMPARE(tally(), counted);
    const auto counterOf = [](qint64 id) {
        return DBHelper::selectOne(QStringLiteral("SELECT counter FROM invoices WHERE id = ?"), {id})->value("counter");
    };
    for (const Record &row : bills)
        QVERIFY(counterOf(row.value("id").toLongLong()).isNull());

    // The next bill carries its counter's name, trimmed; blanks name none.
    const qint64 named = InvoiceStore::save(b, QStringLiteral("INV-3"), QStringLiteral("07/03/2025 10:00 AM"),
                                            QStringLiteral("  Counter 2 "))
                             .id;
    const qint64 blank =
        InvoiceStore::save(b, QStringLiteral("INV-4"), QStringLiteral("07/03/2025 10:01 AM"), QStringLiteral("  ")).id;
    // The saved name is stored trimmed of its surrounding spaces, and a name of spaces only is
    // stored as null.
    QCOMPARE(counterOf(named).toString(), QStringLiteral("Counter 2"));
    QVERIFY(counterOf(blank).isNull());

    // The report's look at the counters (the first name and the last) reads no table whole:
    // the upgrade made their index.
    for (const QString &sql : InvoiceRows::counterStatements()) {
        const QString plan = queryPlan(sql);
        QVERIFY2(!planReadsATableWhole(plan), qPrintable(sql + QLatin1String(" -> ") + plan));
    }
}

void TestStore::dayColumns_readTheStoredTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("day");
    QTest::addColumn<QVariant>("minute");
    const QVariant none;
    // 12:05 AM gives 5, because 12 AM is hour 0. 12:30 PM gives 12×60+30 = 750. Lower-case "pm" is
    // accepted, and 11:59 pm gives 1439. A date alone gives a day but no minute. A day that does
    // not exist still gives its minute. 13 with PM gives no minute, but the day is still read.
    QTest::newRow("midnight five") << "05/03/2025 12:05 AM" << QVariant(jd(2025, 3, 5)) << QVariant(5);
    QTest::newRow("noon half past") << "05/03/2025 12:30 PM" << QVariant(jd(2025, 3, 5)) << QVariant(750);
    QTest::newRow("last minute") << "31/12/2024 11:59 pm" << QVariant(jd(2024, 12, 31)) << QVariant(1439);
    QTest::newRow("a plain day") << "05/03/2025" << QVariant(jd(2025, 3, 5)) << none;
    QTest::newRow("no real day") << "30/02/2025 09:00 AM" << none << QVariant(540);
    QTest::newRow("not a day") << "yesterday" << none << none;
    QTest::newRow("hour out of range") << "05/03/2025 13:00 PM" << QVariant(jd(2025, 3, 5)) << none;
}

void TestStore::dayColumns_readTheStoredTexts()
{
    QFETCH(QString, text);
    QFETCH(QVariant, day);
    QFETCH(QVariant, minute);
    const QVariant gotDay = DayColumns::dayOfStored(text);
    const QVariant gotMinute = DayColumns::minuteOfInvoice(text);
    // Nullness is compared first. Values are then compared as qint64 only when one is expected, so
    // an int result and a long long result still match.
    QCOMPARE(gotDay.isNull(), day.isNull());
    QCOMPARE(gotMinute.isNull(), minute.isNull());
    if (!day.isNull())
        QCOMPARE(gotDay.toLongLong(), day.toLongLong());
    if (!minute.isNull())
        QCOMPARE(gotMinute.toLongLong(), minute.toLongLong());
}

void TestStore::saves_writeTheDayBesideTheText()
{
    TestEnv env;
    const qint64 tea = DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 10.0}, {"price", 5.0}});
    const qint64 rice = DBHelper::insertMaterial({{"material", "Rice"}, {"qty", 10.0}, {"unit", "kg"}});
    bill::Bill b;
    b.add({tea, QStringLiteral("Tea"), 2, 5.0, 10.0});
    const qint64 invoice = InvoiceStore::save(b, QStringLiteral("INV-1"), QStringLiteral("05/03/2025 02:07 PM")).id;
    // The purchase is saved with an empty second argument, and the day comes from the day-first
    // date text.
    const qint64 purchase = PurchaseStore::save(QStringLiteral("Ravi"), QString(), QStringLiteral("04/03/2025"),
                                                {{rice, QStringLiteral("Rice"), QStringLiteral("kg"), 1.0}});
    IngredientStore::submit({{QStringLiteral("Rice"), 1.0, QStringLiteral("kg"), QStringLiteral("03/03/2025")}});
    // insertHistory stamps the clock's moment. Its expected day is therefore taken from the first
    // ten characters of the stored ISO text, the date part.
    DBHelper::insertHistory(tea, 4.0);
    const qint64 expense = DBHelper::insertExpense({{"expense_type", "Gas"}, {"expense_date", "02/03/2025"}});

    QCOMPARE(dayOf("invoices", "day", invoice).toLongLong(), jd(2025, 3, 5));
    // 02:07 PM gives 14×60+7 = 847 minutes.
    QCOMPARE(dayOf("invoices", "minute", invoice).toLongLong(), 14 * 60 + 7);
    QCOMPARE(dayOf("purchases", "day", purchase).toLongLong(), jd(2025, 3, 4));
    // In a fresh database the single ingredient row has id 1, and so does the single history row.
    QCOMPARE(dayOf("ingredients", "day", 1).toLongLong(), jd(2025, 3, 3));
    const QString moment = DBHelper::selectOne(QStringLiteral("SELECT date FROM product_history"))->value("date").toString();
    QCOMPARE(dayOf("product_history", "day", 1).toLongLong(), QDate::fromString(moment.left(10), Qt::ISODate).toJulianDay());
    QCOMPARE(dayOf("expenses", "expense_day", expense).toLongLong(), jd(2025, 3, 2));
    // An edit of the day moves it; an edit of something else leaves it.
    DBHelper::updateExpense(expense, {{"expense_date", "09/03/2025"}});
    QCOMPARE(dayOf("expenses", "expense_day", expense).toLongLong(), jd(2025, 3, 9));
    DBHelper::updateExpense(expense, {{"amount", 7.0}});
    QCOMPARE(dayOf("expenses", "expense_day", expense).toLongLong(), jd(2025, 3, 9));
    // An edit to a date that cannot be read sets the day to null instead of keeping the old one.
    DBHelper::updateExpense(expense, {{"expense_date", "soon"}});
    QVERIFY(dayOf("expenses", "expense_day", expense).isNull());
}

void TestStore::tally_followsEveryWriteOfABill()
{
    TestEnv env;
    int numbered = 0; // numbers are unique on a server
    // Adds an invoice through insertInto with a fresh number, a date text and, optionally, a
    // status, and returns its id.
    const auto add = [&numbered](const QVariant &date, const QVariant &status = QVariant()) {
        Values v{{"invoice_no", QStringLiteral("X%1").arg(++numbered)}, {"date", date}, {"total_amount", 1.0}};
        if (status.isValid())
            v.append({"status", status});
        return DBHelper::insertInto(QStringLiteral("invoices"), v);
    };
    const qint64 a = add("05/03/2025 10:00 AM");
    const qint64 b = add("05/03/2025 11:00 AM");
    add("06/03/2025 10:00 AM", "close");
    add("");
    const qint64 c = add("not a day");
    // Written by something that does not know the day: it counts, under no day.
    DBHelper::exec(QStringLiteral("INSERT INTO invoices (id, invoice_no, date) VALUES (3000, 'Y', '07/03/2025 09:00 AM')"));
    QList<QList<qint64>> kept = tally();
    // (-1,0,1) is the bill whose date is not a day. (-1,2,1) is id 3000, since 3000 >> 10 is 2; it
    // was written with no day. The first day counts two bills. The closed bill and the empty date
    // are not counted.
    QCOMPARE(kept, (QList<QList<qint64>>{{-1, 0, 1}, {-1, 2, 1}, {jd(2025, 3, 5), 0, 2}}));

    DBHelper::exec(QStringLiteral("UPDATE invoices SET status = 'close' WHERE id = ?"), {a});
    DBHelper::exec(QStringLiteral("UPDATE invoices SET status = 'close' WHERE id = ?"), {a}); // twice: once
    DBHelper::exec(QStringLiteral("DELETE FROM invoices WHERE id = ?"), {c});
    // Changing the date through updateWhereId moves the bill's count from its old day to the new
    // one.
    DBHelper::updateWhereId(QStringLiteral("invoices"), b, {{"date", "08/03/2025 10:00 AM"}});
    // Emptying the date takes id 3000 out of its no-day entry. After the close and the delete,
    // only the moved bill remains.
    DBHelper::exec(QStringLiteral("UPDATE invoices SET date = '' WHERE id = 3000"));
    kept = tally();
    QCOMPARE(kept, (QList<QList<qint64>>{{jd(2025, 3, 8), 0, 1}}));

    // What is kept is what counting the rows again gives.
    QSqlDatabase db = DBHelper::database();
    // recountInvoiceTally rebuilds the tally from the rows. Getting the same list shows that the
    // incremental upkeep agrees with a full count.
    Schema::recountInvoiceTally(db);
    QCOMPARE(tally(), kept);

    // Production entries by product, the same way.
    const auto entries = [] {
        QList<QList<qint64>> out;
        for (const Record &r : DBHelper::select(QStringLiteral(
                 "SELECT product_id, entries FROM production_tally WHERE entries <> 0 ORDER BY product_id")))
            out.append({r.value("product_id").toLongLong(), r.value("entries").toLongLong()});
        return out;
    };
    for (qint64 product : {7, 7, 8, 9})
        DBHelper::insertHistory(product, 1.0);
    DBHelper::exec(QStringLiteral("INSERT INTO product_history (product_id, qty_added, date) VALUES (NULL, 1, 'x')"));
    DBHelper::exec(QStringLiteral("UPDATE product_history SET product_id = 8 WHERE product_id = 9"));
    DBHelper::exec(QStringLiteral("DELETE FROM product_history WHERE id = 1"));
    const QList<QList<qint64>> keptEntries = entries();
    // Product 7 has two rows and loses its first (id 1) to the delete, leaving 1. Product 9's row
    // moves to 8, giving 2. The row with a null product is not counted.
    QCOMPARE(keptEntries, (QList<QList<qint64>>{{7, 1}, {8, 2}}));
    Schema::recountProductionTally(db);
    QCOMPARE(entries(), keptEntries);
}

void TestStore::openFailure_holdsNoConnectionAndRetries()
{
    ABOUT_THE_FILE();
    TestEnv env;
    // A folder where the file should be: SQLite cannot open it.
    QDir().mkpath(DBHelper::databasePath());
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::database());
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::getProducts());
    // The failure kept no half-open connection, so once the folder is gone the next call opens and
    // creates the file.
    QDir().rmdir(DBHelper::databasePath());
    QCOMPARE(DBHelper::getProducts().size(), 0);
}

void TestStore::failingSchemaStep_leavesVersionZeroAndNoConnection()
{
    ABOUT_THE_FILE();
    TestEnv env;
    // An index already named like a later table: creating that table fails midway through.
    writeRawFile(DBHelper::databasePath(), {QStringLiteral("CREATE TABLE notes (body TEXT)"),
                                            QStringLiteral("CREATE INDEX materials ON notes (body)")});
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::database());
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::getProducts());
    // The failed open leaves no extra connection registered with QSqlDatabase.
    QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore);

    // Nothing of the step stays: version 0 and none of the tables made before the failure.
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(DBHelper::databasePath());
        QVERIFY(raw.open());
        QCOMPARE(userVersionOf(raw), 0);
        QCOMPARE(tablesIn(raw), QStringList{QStringLiteral("notes")});
        // The clashing index is dropped through the raw connection, because DBHelper cannot open
        // this file.
        QSqlQuery(raw).exec(QStringLiteral("DROP INDEX materials"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));

    // Once the obstacle is gone, the next use opens and builds the schema.
    QCOMPARE(userVersionOf(DBHelper::database()), DBHelper::schemaVersion);
    QVERIFY(DBHelper::database().tables().contains(QStringLiteral("users")));
}

void TestStore::save_doesNotWaitForAWorkerRead()
{
    ABOUT_THE_FILE();
    // A save that had to wait for a reader would give up after this long.
    BusyWait::setLimitMs(300);
    // The guard puts the 5000 ms limit back even when a check fails and leaves the test early.
    const auto restore = qScopeGuard([] { BusyWait::setLimitMs(5000); });
    for (const char *name : {"Tea", "Coffee"})
        DBHelper::insertProduct({{QStringLiteral("product_name"), QString::fromLatin1(name)}});
    // This relies on write-ahead logging, under which a writer can commit while a reader keeps its
    // older snapshot.
    QVERIFY(DBHelper::usesWriteAheadLog());

    // WorkerConnection opens a second connection to the same file, which holds the read open while
    // DBHelper writes.
    WorkerConnection worker(DBHelper::databasePath());
    QSqlQuery reading(worker.database());
    // Forward-only keeps the statement stepping row by row, so the read stays open between the
    // next() calls.
    reading.setForwardOnly(true);
    QVERIFY(reading.exec(QStringLiteral("SELECT product_name FROM products ORDER BY id")));
    QVERIFY(reading.next()); // a read under way, as a report's load on its worker
    // Under a rollback journal this commit waits for the read to end, and gives up.
    DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Milk")}});
    QCOMPARE(count(QStringLiteral("products")), 3);
    // The read goes on in the file as it was when it began.
    QVERIFY(reading.next());
    // After the two rows the statement ends. The row committed during the read is not part of it.
    QVERIFY(!reading.next());
    // finish ends the read, so the next query starts a new snapshot and counts all three rows.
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
    // A product with no name. The next call then throws as a whole instead of skipping that row or
    // returning part of the list.
    DBHelper::insertProduct({{"qty", 1.0}});
    DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 2.0}});
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::getProductNames());
}

void TestStore::schemaConstraints()
{
    TestEnv env;
    const qint64 id = DBHelper::insertMaterial({{"material", "Flour"}, {"unit", "kg"}});
    // A material inserted without a quantity reads 0.
    QCOMPARE(DBHelper::getMaterials().first().value("qty").toDouble(), 0.0);
    QCOMPARE(DBHelper::getMaterials().first().value("id").toLongLong(), id);
    // Both the material name and the unit are required: leaving out either one makes the insert
    // throw.
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::insertMaterial({{"unit", "kg"}}));
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::insertMaterial({{"material", "Salt"}}));

    const qint64 invoice = DBHelper::insertInto("invoices", {{"invoice_no", "INV-1"}});
    QCOMPARE(DBHelper::selectOne("SELECT status FROM invoices WHERE id = ?", {invoice})->value("status").toString(),
             QStringLiteral("open"));

    // Keys are declarations only: children stay when the parent goes.
    const qint64 purchase = DBHelper::insertPurchase({{"supplier_name", "Metro"}, {"date", "05/03/2025"}});
    DBHelper::insertPurchaseItem({{"purchase_id", purchase}, {"material_id", id}, {"qty", 2.0}, {"unit", "kg"}});
    // deleteMaterial returns the number of rows removed. The purchase line that points at the
    // material is kept.
    QCOMPARE(DBHelper::deleteMaterial(id), 1);
    QCOMPARE(count("purchase_items"), 1);

    DBHelper::insertInto("users", {{"username", "admin"}});
    // Usernames are unique through plain insertInto. insertUser instead replaces the old row.
    QVERIFY_THROWS_EXCEPTION(DbError, DBHelper::insertInto("users", {{"username", "admin"}}));

    // Ids are never reused after a delete.
    const qint64 a = DBHelper::insertProduct({{"product_name", "A"}});
    DBHelper::deleteProduct(a);
    // Ids come from AUTOINCREMENT, so the next id is a + 1 even though a was deleted.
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
    // getProducts lists newest first, by descending id, and getProductNames keeps that order and
    // its duplicates.
    QCOMPARE(rows[0].value("id").toLongLong(), a + 2);
    QCOMPARE(rows[2].value("id").toLongLong(), a);
    QCOMPARE(DBHelper::getProductNames(), (QStringList{"Tea", "Coffee", "Tea"}));

    // With two products of the same name, the lookup returns the one with the lowest id.
    QCOMPARE(DBHelper::getProductByName("Tea")->value("id").toLongLong(), a);
    // Case and surrounding spaces must match exactly.
    QVERIFY(!DBHelper::getProductByName("tea"));
    QVERIFY(!DBHelper::getProductByName(" Tea"));
    QVERIFY(!DBHelper::getProductByName("Tea "));
}

void TestStore::quantities_productAddsMaterialOverwrites()
{
    TestEnv env;
    const qint64 product = DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 4.0}});
    // The product's quantity is added to: 4 + 2.5 = 6.5.
    DBHelper::updateProductQty(product, 2.5);
    QCOMPARE(DBHelper::getProducts().first().value("qty").toDouble(), 6.5);
    const qint64 noStock = DBHelper::insertProduct({{"product_name", "Bun"}});
    // A product with no stock counts from 0: 0 + 3 = 3. first() is this newest product.
    DBHelper::updateProductQty(noStock, 3.0);
    QCOMPARE(DBHelper::getProducts().first().value("qty").toDouble(), 3.0);

    const qint64 material = DBHelper::insertMaterial({{"material", "Milk"}, {"qty", 4.0}, {"unit", "l"}});
    // The material's quantity is replaced, not added to, so the result is 2.5 and not 6.5. One row
    // is changed.
    QCOMPARE(DBHelper::updateMaterialQty(material, 2.5), 1);
    QCOMPARE(DBHelper::getMaterials().first().value("qty").toDouble(), 2.5);
}

void TestStore::updateProductQty_addsAsExactDecimals_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QList<double>>("added");
    QTest::addColumn<QString>("stockAfter");
    // In doubles 0.1 + 0.2 gives 0.30000000000000004. Here the stock is expected to be exactly
    // 0.3.
    QTest::newRow("0.1 + 0.2") << QVariant(0.1) << QList<double>{0.2} << "0.3";
    QTest::newRow("taken back to nothing") << QVariant(0.3) << QList<double>{-0.1, -0.2} << "0";
    QTest::newRow("no stock figure counts as 0") << QVariant() << QList<double>{0.1, 0.2} << "0.3";
    // The stored sum 0.30000000000000004, plus 0.7, is expected to be exactly 1.
    QTest::newRow("a drifted stock is the stock meant") << QVariant(0.1 + 0.2) << QList<double>{0.7} << "1";
    // 1.7e308 + 1e308 goes past the largest double. The update throws and the stock keeps its old
    // figure.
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
    // The update throws only in the overflow row.
    QCOMPARE(refused, stockAfter == QLatin1String("1.7e+308"));
    QCOMPARE(exactText(DBHelper::getProducts().first().value("qty")), stockAfter);
}

void TestStore::updateWithEmptyValues_failsAndChangesNothing()
{
    TestEnv env;
    const qint64 id = DBHelper::insertExpense({{"expense_type", "Gas"}, {"amount", 900.0}});
    try {
        // An empty value list throws with the text "Empty values", and the amount stays at 900.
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
    // A missing id makes update and delete return 0 instead of throwing.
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
    // The line's keys come back in this fixed order, and the name is read with the line.
    QCOMPARE(QStringList(lines[0].keys()),
             (QStringList{"id", "material_id", "material_name", "purchase_id", "qty", "unit"}));
    // The line of the deleted material is kept, with a null name.
    QVERIFY(lines[0].value("material_name").isNull());
    QCOMPARE(lines[1].value("material_name").toString(), QStringLiteral("Oil"));
    // An unknown purchase gives an empty list.
    QVERIFY(DBHelper::getPurchaseItemsWithNames(purchase + 1).isEmpty());
}

void TestStore::ingredients_byDateAndTextOrder()
{
    TestEnv env;
    DBHelper::insertIngredient({{"item_name", "Flour"}, {"qty", 1.0}, {"unit", "kg"}, {"date", "01/02/2025"}});
    DBHelper::insertIngredient({{"item_name", "Oil"}, {"qty", 1.0}, {"unit", "l"}, {"date", "31/01/2025"}});
    DBHelper::insertIngredient({{"item_name", "Salt"}, {"qty", 1.0}, {"unit", "kg"}, {"date", "05/03/2025"}});

    // The date is matched as exact text, so only the row with that text comes back.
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
    // The value is bound, so the text is stored and found literally, and the products table stays
    // in place.
    const qint64 id = DBHelper::insertProduct({{"product_name", nasty}, {"qty", 1.0}});
    QCOMPARE(DBHelper::getProductByName(nasty)->value("id").toLongLong(), id);
    DBHelper::updateProduct(id, {{"product_name", QStringLiteral("O'Brien \"x\"")}});
    QCOMPARE(DBHelper::getProducts().first().value("product_name").toString(), QStringLiteral("O'Brien \"x\""));
    // Login texts built to alter a query find no user.
    QVERIFY(!DBHelper::getUser(QStringLiteral("' OR '1'='1"), QStringLiteral("' OR '1'='1")));
}

void TestStore::insertHistory_usesClockInIsoForm()
{
    TestEnv env;
    DBHelper::insertHistory(7, 2.5);
    const Record row = *DBHelper::selectOne(QStringLiteral("SELECT * FROM product_history"));
    QCOMPARE(row.value("product_id").toLongLong(), 7);
    QCOMPARE(row.value("qty_added").toDouble(), 2.5);
    // The stored moment has ISO form with milliseconds and no time zone.
    QCOMPARE(row.value("date").toString(), QStringLiteral("2025-03-05T14:07:09.123"));
}

void TestStore::passwords_hashedWithFreshSaltAndVerified()
{
    TestEnv env;
    const Values account = {{"business_name", "Sunrise"}, {"username", "admin"}, {"password", "s3cret"}};
    DBHelper::insertUser(account);
    // The stored password is an Argon2id hash string, never the plain text.
    const QString first = DBHelper::selectOne("SELECT password FROM users")->value("password").toString();
    QVERIFY(first != QStringLiteral("s3cret"));
    QVERIFY(first.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(DBHelper::getUser("admin", "s3cret"));

    // Inserting the same account again replaces its single row. A fresh salt gives the same
    // password a different hash, and the new hash still verifies.
    DBHelper::insertUser(account);
    const QString second = DBHelper::selectOne("SELECT password FROM users")->value("password").toString();
    QVERIFY(second != first);
    QCOMPARE(DBHelper::getUser("admin", "s3cret")->value("business_name").toString(), QStringLiteral("Sunrise"));
    // Both the password and the username are compared case-sensitively.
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
    // The stored hash typed as the password does not match, because a hash is verified, not
    // compared as text.
    QTest::newRow("hash text typed as password") << hash << QVariant(hash) << false;
    // A stored value that is not a hash is compared as plain text, exactly and case-sensitively.
    QTest::newRow("legacy plain, equal") << "old" << QVariant("old") << true;
    QTest::newRow("legacy plain, case differs") << "Old" << QVariant("old") << false;
    // A null stored value matches nothing, not even an empty password.
    QTest::newRow("null never matches") << "" << QVariant() << false;
    // A value that starts with the Argon2id prefix but cannot be read as a hash is compared as
    // plain text.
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
    // The replacing insert gets a larger id, and the old row is gone.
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
    // Chooses the QSqlQuery path or the direct SQLite path, so both are checked with the same
    // reads.
    RowCursor::forcePortableForTesting(portable);
    // The non-ASCII name checks the UTF-8 round trip through both text() and utf8().
    DBHelper::insertProduct({{"product_name", QStringLiteral("Chai ₹ चाय")}, {"qty", 2.5}, {"price", QVariant()}});
    DBHelper::insertProduct({{"product_name", QVariant()}, {"qty", qlonglong(7)}});
    {
        RowCursor rows(QStringLiteral("SELECT id, product_name, qty, price FROM products WHERE id >= ? ORDER BY id"),
                       {qlonglong(1)});
        QCOMPARE(rows.columnCount(), 4);
        QCOMPARE(rows.columnIndex(QStringLiteral("qty")), 2);
        QCOMPARE(rows.columnIndex(QStringLiteral("nope")), -1);
        QVERIFY(rows.next());
        // In a fresh database the first product has id 1.
        QCOMPARE(rows.integer(0), 1);
        QCOMPARE(rows.text(1).toString(), QStringLiteral("Chai ₹ चाय"));
        QCOMPARE(QString::fromUtf8(rows.utf8(1)), QStringLiteral("Chai ₹ चाय"));
        QCOMPARE(rows.real(2), 2.5);
        QVERIFY(rows.isNull(3));
        QVERIFY(rows.next());
        QVERIFY(rows.isNull(1));
        QVERIFY(rows.text(1).isNull());
        // The integer quantity 7, read through real(), gives 7.0.
        QCOMPARE(rows.real(2), 7.0);
        QVERIFY(!rows.next());
    }
    // A statement on a table that does not exist throws when the cursor is built.
    QVERIFY_THROWS_EXCEPTION(DbError, RowCursor(QStringLiteral("SELECT * FROM no_such_table")));
    RowCursor::forcePortableForTesting(false);
}

CANTEEN_TEST_MAIN(TestStore)
#include "tst_store.moc"
