// What only a server shows: several counters saving at the same moment, a server's schema
// version, the address a server is named by, the password file it is reached with, and a
// canteen's file copied to a server.
#include "MyApp.h"
#include "core/bill.h"
#include "database/backup.h"
#include "database/busy_wait.h"
#include "database/copy_to_server.h"
#include "database/day_close_store.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "database/invoice_store.h"
#include "database/schema.h"
#include "platform/settings_store.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>
#include <variant>

namespace {

using Outcome = std::variant<InvoiceStore::Saved, QString>; // the saved bill, or what refused it

// One counter: its own connection to the same server, opened, used and closed on its own thread.
class Counter {
public:
    Counter(int number, bill::Bill bill, QString invoiceNo, QString date = QStringLiteral("05/03/2025 02:07 PM"))
        : m_thread([this, number, bill = std::move(bill), invoiceNo = std::move(invoiceNo), date = std::move(date)] {
            const QString name = QStringLiteral("counter-%1").arg(number);
            try {
                DBHelper::engine()->open(name, Engine::Role::Main, {});
                {
                    const QSqlDatabase db = QSqlDatabase::database(name, false);
                    m_outcome = InvoiceStore::save(db, bill, invoiceNo, date);
                }
            } catch (const InvoiceStore::Refused &e) {
                m_outcome = e.text();
            } catch (const DbError &e) {
                m_outcome = QStringLiteral("DbError: ") + e.text();
            }
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        })
    {
    }
    ~Counter()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    const Outcome &outcome()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_outcome;
    }

private:
    Outcome m_outcome;
    std::thread m_thread;
};

QString refusalOf(const Outcome &outcome)
{
    return std::holds_alternative<QString>(outcome) ? std::get<QString>(outcome) : QString();
}

bill::Bill billOf(qint64 productId, const QString &name, qint64 qty)
{
    bill::Bill b;
    b.add({productId, name, qty, 10.0, 10.0 * double(qty)});
    return b;
}

qint64 countOf(const QString &table)
{
    return DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM ") + table)->value("n").toLongLong();
}

// Holds `productId` locked on the window's own connection until release(), and tells how many
// other connections to this database wait for a lock meanwhile: both counters are then surely
// under way at the same moment.
class HeldProduct {
public:
    explicit HeldProduct(qint64 productId)
    {
        DBHelper::exec(QStringLiteral("BEGIN"));
        DBHelper::exec(QStringLiteral("SELECT id FROM products WHERE id = ? FOR UPDATE"), {productId});
        DBHelper::engine()->open(kWatch, Engine::Role::Worker, {});
    }
    ~HeldProduct()
    {
        if (!m_released)
            release();
        QSqlDatabase::database(kWatch, false).close();
        QSqlDatabase::removeDatabase(kWatch);
    }
    int waiting() const
    {
        QSqlQuery q(QSqlDatabase::database(kWatch, false));
        if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                   " AND wait_event_type = 'Lock'"))
            || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    void release()
    {
        m_released = true;
        DBHelper::exec(QStringLiteral("COMMIT"));
    }

private:
    bool m_released = false;
    static inline const QString kWatch = QStringLiteral("watch");
};

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The test's server database, as a copy names its target.
ServerAddress serverOf(const TestEnv &env)
{
    ServerAddress a;
    a.dbname = env.serverDatabase();
    return a;
}

// Writes this PC's file through the program's own code, then points the program back at the
// test's server, which nothing has touched yet.
template <typename Fill> void onTheFile(const TestEnv &env, Fill fill)
{
    DBHelper::useEngine(Engines::sqlite());
    fill();
    DBHelper::useEngine(Engines::postgres(serverOf(env)));
}

const double kDrifted = 0.1 + 0.2; // 0.30000000000000004: a figure only exact totals tell from 0.3

// A few rows in every table, odd ones among them: reals that are not exact in binary, names in
// several scripts and with quotes, backslashes and braces, a closed bill, a bill with no date, a
// NULL beside an empty text, and a product deleted after the last one (its id is never given again).
void fillCanteen()
{
    DBHelper::insertUser({{"business_name", "Sunrise Canteen"},
                          {"username", "admin"},
                          {"password", "pw"},
                          {"full_name", QStringLiteral("Aśā Vermā ✓")},
                          {"email", "asha@example.com"},
                          {"mobile", "9876543210"},
                          {"location", QStringLiteral("पुणे")}});
    const qint64 dosa = DBHelper::insertProduct({{"product_name", "Masala Dosa"}, {"qty", 10.0}, {"price", 45.5}});
    DBHelper::insertProduct({{"product_name", QStringLiteral("चाय ☕")}, {"qty", 0.1}, {"price", 0.1}});
    const qint64 vada = DBHelper::insertProduct({{"product_name", "Vada"}, {"qty", 1.0}, {"price", 12.0}});
    DBHelper::exec(QStringLiteral("UPDATE products SET qty = ? WHERE id = ?"), {kDrifted, vada});
    DBHelper::deleteProduct(DBHelper::insertProduct({{"product_name", "Gone"}, {"qty", 1.0}}));
    DBHelper::insertHistory(dosa, 10.0);
    bill::Bill two;
    two.add({dosa, QStringLiteral("Masala Dosa"), 2, 45.5, 91.0});
    // Saved under its key, as the counter saves it: the key travels with the bill.
    InvoiceStore::save(two, QStringLiteral("INV-1741163229123"), QStringLiteral("05/03/2025 02:07 PM"), {},
                       QStringLiteral("6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b"));
    bill::Bill one;
    one.add({dosa, QStringLiteral("Masala Dosa"), 1, 45.5, 45.5});
    const qint64 closed =
        InvoiceStore::save(one, QStringLiteral("INV-1741163229500"), QStringLiteral("06/03/2025 09:15 AM")).id;
    DBHelper::updateWhereId(QStringLiteral("invoices"), closed, {{"status", "close"}});
    DBHelper::insertInto(
        QStringLiteral("invoices"),
        {{"invoice_no", "INV-1741163229999"}, {"date", ""}, {"total_amount", 0.1}, {"status", "open"}});
    DBHelper::insertExpense({{"expense_type", "Gas"},
                             {"expense_by", QStringLiteral("Ramesh")},
                             {"amount", 0.1},
                             {"reference_no", QVariant()},
                             {"expense_date", "02/03/2025"}});
    DBHelper::insertExpense({{"expense_type", QStringLiteral("Dūdh")},
                             {"expense_by", ""},
                             {"amount", kDrifted},
                             {"reference_no", ""},
                             {"expense_date", ""}});
    const qint64 rice = DBHelper::insertMaterial({{"material", "Rice"}, {"qty", 25.0}, {"unit", "kg"}});
    DBHelper::insertMaterial({{"material", QStringLiteral("Jeera (जीरा)")}, {"qty", 0.1}, {"unit", "g"}});
    DBHelper::insertIngredient({{"item_name", "Rice"}, {"qty", 1.5}, {"unit", "kg"}, {"date", "05/03/2025"}});
    DBHelper::insertInto(
        QStringLiteral("ingredient_picks"),
        {{"material_id", rice}, {"material", "Rice"}, {"qty", 2.0}, {"unit", "kg"}, {"date", "05/03/2025"}});
    const qint64 purchase =
        DBHelper::insertPurchase({{"supplier_name", QStringLiteral(R"(Gokul's "Best" Dairy \ {North, NULL})")},
                                  {"contact_no", ""},
                                  {"date", "04/03/2025"}});
    DBHelper::insertPurchaseItem({{"purchase_id", purchase}, {"material_id", rice}, {"qty", 5.0}, {"unit", "kg"}});
    DBHelper::insertInto(QStringLiteral("recipes"), {{"product_id", dosa}, {"material_id", rice}, {"qty", 0.12}});
    // A closed day: its record and the lines of its sections.
    DayCloseStore::close(DBHelper::database(), QDate(2025, 3, 5), QStringLiteral("admin"), QStringLiteral("Front"),
                         QDateTime(QDate(2025, 3, 5), QTime(22, 0)));
}

// Every row of `table` in a form that tells every stored difference: the kind of each value,
// reals to their last bit, NULL apart from an empty text.
QList<QStringList> rowsOf(const QSqlDatabase &db, const QString &table, const QStringList &columns, const QString &tail)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table
                + tail))
        return {{QStringLiteral("error: ") + q.lastError().text()}};
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                row << QStringLiteral("NULL");
            else if (v.typeId() == QMetaType::Double)
                row << QStringLiteral("real ") + QString::number(v.toDouble(), 'g', 17);
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::ULongLong
                     || v.typeId() == QMetaType::Int)
                row << QStringLiteral("int ") + v.toString();
            else
                row << QStringLiteral("text ") + v.toString();
        }
        rows << row;
    }
    return rows;
}

// A connection of the test's own to `path` or, without one, to the test's server.
class Peek {
public:
    explicit Peek(const TestEnv &env, const QString &path = {})
        : m_name(QStringLiteral("peek-%1").arg(quintptr(this)))
    {
        if (path.isEmpty()) {
            Engines::postgres(serverOf(env))->open(m_name, Engine::Role::Worker, {});
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            db.open();
        }
    }
    ~Peek()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Each table with its number of rows.
    QStringList contents() const
    {
        QStringList tables = db().tables();
        tables.sort();
        QStringList out;
        for (const QString &t : tables) {
            QSqlQuery q(db());
            out << t + QStringLiteral(": ")
                       + (q.exec(QStringLiteral("SELECT count(*) FROM ") + t) && q.next() ? q.value(0).toString()
                                                                                          : q.lastError().text());
        }
        return out;
    }

private:
    const QString m_name;
};

const CopyToServer::TableCheck *checkOf(const CopyToServer::Result &result, const QString &table)
{
    for (const CopyToServer::TableCheck &t : result.tables) {
        if (t.table == table)
            return &t;
    }
    return nullptr;
}

} // namespace

class TestServer : public QObject {
    Q_OBJECT

private slots:
    void address_readFromTheCommandLineForm_data();
    void address_readFromTheCommandLineForm();

    void commandLine_refusesAnAddressItCannotUse_data();
    void commandLine_refusesAnAddressItCannotUse();
    void chosenServer_settingThenService_data();
    void chosenServer_settingThenService();

    void lastUnits_soldByTwoCountersAtOnce_onlyOneBillSaved();
    void sameMillisecond_twoCountersGetTwoNumbers();
    void stockHeldTooLong_billRefusedAsBusyAndNothingWritten();
    void newerSchema_isRefusedAndNothingWritten();
    void versionOneServer_isUpgradedOnce();
    void passwordFileOthersCanRead_isRefused();
    void fileBackups_areNotMadeOrRestoredOnAServer();

    void copyToServer_smallCanteen_arrivesWholeAndNumberingGoesOn();
    void copyToServer_olderFile_upgradedInACopyNotInPlace();
    void copyToServer_refused_nothingKept_data();
    void copyToServer_refused_nothingKept();
    void copyToServer_fromTheCommandLine_printsTheComparison();
};

void TestServer::address_readFromTheCommandLineForm_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("dbname");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("service");

    QTest::newRow("full") << "postgresql://cashier@till-server:5433/canteen" << true << "till-server" << 5433
                          << "canteen"
                          << "cashier"
                          << "";
    QTest::newRow("service only") << "postgresql:///canteen?service=canteen_main" << true << "" << -1 << "canteen"
                                  << ""
                                  << "canteen_main";
    QTest::newRow("short scheme, no port") << "postgres://localhost/shop" << true << "localhost" << -1 << "shop"
                                           << ""
                                           << "";
    QTest::newRow("password in the address") << "postgresql://cashier:secret@host/canteen" << false << "" << -1 << ""
                                             << ""
                                             << "";
    QTest::newRow("password as a setting") << "postgresql://host/canteen?password=secret" << false << "" << -1 << ""
                                           << ""
                                           << "";
    QTest::newRow("unknown setting") << "postgresql://host/canteen?sslmode=disable&x=1" << false << "" << -1 << ""
                                     << ""
                                     << "";
    QTest::newRow("not a server address") << "/home/me/canteen_db.db" << false << "" << -1 << ""
                                          << ""
                                          << "";
    QTest::newRow("path below the database") << "postgresql://host/canteen/more" << false << "" << -1 << ""
                                             << ""
                                             << "";
}

void TestServer::address_readFromTheCommandLineForm()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QString why;
    const std::optional<ServerAddress> a = ServerAddress::fromUrl(url, &why);
    QCOMPARE(a.has_value(), valid);
    if (!valid) {
        QVERIFY(!why.isEmpty());
        return;
    }
    QTEST(a->host, "host");
    QTEST(a->port, "port");
    QTEST(a->dbname, "dbname");
    QTEST(a->user, "user");
    QTEST(a->service, "service");
}

void TestServer::commandLine_refusesAnAddressItCannotUse_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("said");
    QTest::newRow("password") << "postgresql://cashier:secret@host/canteen"
                              << "The address may not carry a password: keep it in the password file";
    QTest::newRow("a file") << "canteen_db.db"
                            << "A server is named as postgresql://user@host:port/dbname";
    QTest::newRow("unknown setting") << "postgresql:///canteen?sslcert=x"
                                     << "The address has a setting this program does not know: sslcert";
}

void TestServer::commandLine_refusesAnAddressItCannotUse()
{
    QFETCH(QString, address);
    QFETCH(QString, said);
    QProcess program;
    program.start(QStringLiteral(CANTEEN_PROGRAM), {QStringLiteral("--database"), address});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.startsWith(said), qPrintable(err));
}

void TestServer::chosenServer_settingThenService_data()
{
    QTest::addColumn<QString>("engineSetting");
    QTest::addColumn<QString>("hostSetting");
    QTest::addColumn<QString>("serviceEnv");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("service");

    QTest::newRow("nothing set: the file") << ""
                                           << ""
                                           << "" << false << ""
                                           << "";
    QTest::newRow("a host setting alone: the file") << ""
                                                    << "till"
                                                    << "" << false << ""
                                                    << "";
    QTest::newRow("setting says server") << "server"
                                         << "till"
                                         << "" << true << "till"
                                         << "";
    QTest::newRow("setting wins over the environment") << "server"
                                                       << "till"
                                                       << "other" << true << "till"
                                                       << "";
    QTest::newRow("service in the environment") << ""
                                                << ""
                                                << "canteen" << true << ""
                                                << "canteen";
    QTest::newRow("setting says file, service set") << "file"
                                                    << ""
                                                    << "canteen" << false << ""
                                                    << "";
}

void TestServer::chosenServer_settingThenService()
{
    QFETCH(QString, engineSetting);
    QFETCH(QString, hostSetting);
    QFETCH(QString, serviceEnv);
    TestEnv env;
    const QByteArray oldService = qgetenv("PGSERVICE");
    const auto restore = qScopeGuard([&oldService] {
        if (oldService.isNull())
            qunsetenv("PGSERVICE");
        else
            qputenv("PGSERVICE", oldService);
    });
    if (!engineSetting.isEmpty())
        QVERIFY(SettingsStore::setValue(QStringLiteral("database/engine"), engineSetting));
    if (!hostSetting.isEmpty())
        QVERIFY(SettingsStore::setValue(QStringLiteral("database/host"), hostSetting));
    if (serviceEnv.isEmpty())
        qunsetenv("PGSERVICE");
    else
        qputenv("PGSERVICE", serviceEnv.toUtf8());

    const std::optional<ServerAddress> chosen = MyApp::serverChosen();
    QTEST(chosen.has_value(), "server");
    if (chosen) {
        QTEST(chosen->host, "host");
        QTEST(chosen->service, "service");
    }
}

void TestServer::lastUnits_soldByTwoCountersAtOnce_onlyOneBillSaved()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    const qint64 samosa = DBHelper::insertProduct({{"product_name", "Samosa"}, {"qty", 3.0}, {"price", 10.0}});
    // The counters end after the hold, whatever happens here.
    std::optional<Counter> first, second;
    HeldProduct held(samosa);
    // Bills of two days: the count of each day's bills does not make one wait for the other.
    first.emplace(1, billOf(samosa, QStringLiteral("Samosa"), 3), QStringLiteral("INV-1741163229123"),
                  QStringLiteral("05/03/2025 11:59 PM"));
    second.emplace(2, billOf(samosa, QStringLiteral("Samosa"), 3), QStringLiteral("INV-1741163229500"),
                   QStringLiteral("06/03/2025 12:00 AM"));
    QTRY_COMPARE_WITH_TIMEOUT(held.waiting(), 2, 20000);
    held.release();

    const Outcome a = first->outcome();
    const Outcome b = second->outcome();
    const int saved =
        int(std::holds_alternative<InvoiceStore::Saved>(a)) + int(std::holds_alternative<InvoiceStore::Saved>(b));
    QCOMPARE(saved, 1);
    const QString refusal = refusalOf(a) + refusalOf(b);
    QCOMPARE(refusal, QStringLiteral("Exception: Insufficient stock for Samosa"));
    QCOMPARE(
        DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {samosa})->value("qty").toDouble(),
        0.0);
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(countOf(QStringLiteral("invoice_items")), 1);
}

void TestServer::sameMillisecond_twoCountersGetTwoNumbers()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    const qint64 tea = DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 10.0}, {"price", 10.0}});
    const QString number = QStringLiteral("INV-1741163229123");
    std::optional<Counter> first, second;
    HeldProduct held(tea);
    first.emplace(1, billOf(tea, QStringLiteral("Tea"), 1), number);
    second.emplace(2, billOf(tea, QStringLiteral("Tea"), 1), number);
    QTRY_COMPARE_WITH_TIMEOUT(held.waiting(), 2, 20000);
    held.release();

    const Outcome a = first->outcome();
    const Outcome b = second->outcome();
    QVERIFY2(std::holds_alternative<InvoiceStore::Saved>(a), qPrintable(refusalOf(a)));
    QVERIFY2(std::holds_alternative<InvoiceStore::Saved>(b), qPrintable(refusalOf(b)));
    QStringList numbers{std::get<InvoiceStore::Saved>(a).invoiceNo, std::get<InvoiceStore::Saved>(b).invoiceNo};
    numbers.sort();
    QCOMPARE(numbers, (QStringList{number, QStringLiteral("INV-1741163229124")}));
    QStringList stored;
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT invoice_no FROM invoices ORDER BY invoice_no")))
        stored << r.value("invoice_no").toString();
    QCOMPARE(stored, numbers);
    QCOMPARE(
        DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {tea})->value("qty").toDouble(),
        8.0);
}

void TestServer::stockHeldTooLong_billRefusedAsBusyAndNothingWritten()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    BusyWait::setLimitMs(300);
    const qint64 tea = DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 10.0}, {"price", 10.0}});
    std::optional<Counter> counter;
    HeldProduct held(tea);
    counter.emplace(1, billOf(tea, QStringLiteral("Tea"), 1), QStringLiteral("INV-1741163229123"));
    const Outcome outcome = counter->outcome();
    held.release();
    QCOMPARE(refusalOf(outcome), QStringLiteral("DbError: The database is in use by another program"));
    QCOMPARE(countOf(QStringLiteral("invoices")), 0);
    QCOMPARE(
        DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {tea})->value("qty").toDouble(),
        10.0);
}

void TestServer::newerSchema_isRefusedAndNothingWritten()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    const int newer = Schema::kVersion + 3;
    {
        DBHelper::engine()->open(QStringLiteral("raw"), Engine::Role::Main, {});
        QSqlDatabase raw = QSqlDatabase::database(QStringLiteral("raw"), false);
        DBHelper::engine()->setSchemaVersion(raw, newer);
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));

    try {
        DBHelper::database();
        QFAIL("a newer server was opened");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), Schema::newerText(newer));
    }
    QVERIFY(!DBHelper::isOpen());

    DBHelper::engine()->open(QStringLiteral("raw"), Engine::Role::Worker, {});
    {
        QSqlDatabase raw = QSqlDatabase::database(QStringLiteral("raw"), false);
        QCOMPARE(raw.tables(), QStringList{QStringLiteral("schema_version")});
        QCOMPARE(DBHelper::engine()->schemaVersion(raw), newer);
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

void TestServer::versionOneServer_isUpgradedOnce()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    {
        DBHelper::engine()->open(QStringLiteral("raw"), Engine::Role::Main, {});
        QSqlDatabase raw = QSqlDatabase::database(QStringLiteral("raw"), false);
        DBHelper::_createTables(raw);
        // More bills than one block of the upgrade's reads.
        Engines::run(raw, QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount, status)"
                                         " SELECT 'INV-' || n, '05/03/2025 02:07 PM', 10, CASE WHEN n % 3 = 0 THEN"
                                         " 'close' ELSE 'open' END FROM generate_series(1, 10000) AS n"));
        Engines::run(raw, QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES"
                                         " ('INV-x', 'soon', 1), ('INV-y', '', 1)"));
        Engines::run(raw,
                     QStringLiteral("INSERT INTO expenses (expense_type, expense_date) VALUES ('Gas', '02/03/2025')"));
        DBHelper::engine()->setSchemaVersion(raw, 1);
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));

    QSqlDatabase db = DBHelper::database();
    QCOMPARE(Schema::versionOf(db), Schema::kVersion);
    const qint64 day = QDate(2025, 3, 5).toJulianDay();
    QCOMPARE(countOf(QStringLiteral("invoices WHERE day IS NULL")), 2); // 'soon' and ''
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoices WHERE day = ? AND minute = ?"),
                                 {day, 14 * 60 + 7})
                 ->value("n")
                 .toLongLong(),
             10000);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT expense_day FROM expenses"))->value("expense_day").toLongLong(),
             QDate(2025, 3, 2).toJulianDay());
    // The tally counts the listed bills (open, with a date) and goes on following every write.
    const auto listed = [] {
        return DBHelper::selectOne(QStringLiteral("SELECT coalesce(sum(shown), 0) AS n FROM invoice_tally"))
            ->value("n")
            .toLongLong();
    };
    QCOMPARE(listed(), 10000 - 3333 + 1);
    DBHelper::exec(QStringLiteral("UPDATE invoices SET status = 'close' WHERE invoice_no = 'INV-1'"));
    DBHelper::exec(QStringLiteral("DELETE FROM invoices WHERE invoice_no = 'INV-2'"));
    DBHelper::exec(QStringLiteral("UPDATE invoices SET status = NULL WHERE invoice_no = 'INV-3'"));
    QCOMPARE(listed(), 10000 - 3333 + 1 - 2 + 1);
    // Numbers are unique from now on, whichever counter writes.
    QVERIFY_THROWS_EXCEPTION(
        DbError, DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date) VALUES ('INV-5', '')")));

    // A second start finds nothing to do.
    DBHelper::closeForTesting();
    QSqlDatabase again = DBHelper::database();
    QCOMPARE(Schema::versionOf(again), Schema::kVersion);
    QCOMPARE(countOf(QStringLiteral("invoices")), 10002 - 1);
}

void TestServer::passwordFileOthersCanRead_isRefused()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    const QString path = QDir(env.home()).filePath(QStringLiteral(".pgpass"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("*:*:*:*:not-the-password\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    try {
        DBHelper::database();
        QFAIL("a password file others can read was used");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)) && e.text().contains(QLatin1String("chmod 600")),
                 qPrintable(e.text()));
    }
    QVERIFY(!DBHelper::isOpen());
    // Made private, it is the client library's to read (the server here takes the environment's
    // password first).
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(DBHelper::database().isOpen());
}

void TestServer::fileBackups_areNotMadeOrRestoredOnAServer()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    // A file left from the days before the server: copying it would hold none of today's figures.
    QDir().mkpath(QFileInfo(DBHelper::databasePath()).absolutePath());
    {
        QSqlDatabase stale = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stale"));
        stale.setDatabaseName(DBHelper::databasePath());
        QVERIFY(stale.open());
        Engines::run(stale, QStringLiteral("CREATE TABLE products (id INTEGER PRIMARY KEY, product_name TEXT)"));
        stale.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stale"));
    DBHelper::insertProduct({{"product_name", "Tea"}, {"qty", 1.0}});
    const QDate today(2025, 3, 5);

    // Asked for, a backup is the server's own dump, never a copy of that file.
    const Backup::Result asked = Backup::backUpTo(env.downloads(), today);
    QVERIFY2(asked.ok(), qPrintable(asked.error));
    QVERIFY(asked.path.endsWith(QLatin1String(".dump")));
    QVERIFY(Backup::atClose(today).ok());
    QVERIFY(Backup::dailyIfMissing(today).ok());
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files), QStringList{QFileInfo(asked.path).fileName()});
    QVERIFY(!QDir(Backup::folder()).exists() || QDir(Backup::folder()).entryList(QDir::Files).isEmpty());
    QVERIFY(!Backup::restore(DBHelper::databasePath(), today).ok());
    QCOMPARE(countOf(QStringLiteral("products")), 1);
}

void TestServer::copyToServer_smallCanteen_arrivesWholeAndNumberingGoesOn()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    onTheFile(env, fillCanteen);
    const QString file = DBHelper::databasePath();
    const QByteArray before = hashOf(file);

    qint64 copied = -1, checked = -1, total = -1;
    const CopyToServer::Result result =
        CopyToServer::copy(file, serverOf(env), [&](CopyToServer::Stage stage, qint64 done, qint64 of) {
            (stage == CopyToServer::Stage::Checking ? checked : copied) = done;
            total = of;
        });
    QVERIFY2(result.ok, qPrintable(result.message + QLatin1Char('\n') + result.printable()));
    QCOMPARE(hashOf(file), before);
    QCOMPARE(copied, total);
    QCOMPARE(checked, total);
    QCOMPARE(result.rows, total);

    // Counts and exact totals, table by table: a sum of reals would say 7.4.
    QCOMPARE(result.tables.size(), 15);
    for (const CopyToServer::TableCheck &t : result.tables)
        QVERIFY2(t.matches(), qPrintable(result.printable()));
    const CopyToServer::TableCheck *products = checkOf(result, QStringLiteral("products"));
    QVERIFY(products);
    QCOMPARE(products->rowsOnServer, 3);
    QCOMPARE(products->sums.at(0).column, QStringLiteral("qty"));
    QCOMPARE(products->sums.at(0).onServer, QStringLiteral("7.40000000000000004"));
    QCOMPARE(products->sums.at(0).inFile, QStringLiteral("7.40000000000000004"));
    QCOMPARE(checkOf(result, QStringLiteral("expenses"))->sums.at(0).onServer, QStringLiteral("0.40000000000000004"));
    QVERIFY(result.printable().contains(QStringLiteral("7.40000000000000004  7.40000000000000004")));

    {
        // Read back here, apart from the copy's own comparison: every table, the counts kept by
        // the file's triggers and by the server's among them (entries that count nothing aside).
        Peek source(env, file);
        Peek server(env);
        QStringList tables = source.db().tables();
        tables.removeAll(QStringLiteral("sqlite_sequence"));
        QCOMPARE(tables.size(), 17);
        for (const QString &table : std::as_const(tables)) {
            const QSqlRecord record = source.db().record(table);
            QStringList columns;
            for (int i = 0; i < record.count(); ++i)
                columns << record.fieldName(i);
            const QString tail =
                table == QLatin1String("invoice_tally")      ? QStringLiteral(" WHERE shown <> 0 ORDER BY 1, 2")
                : table == QLatin1String("production_tally") ? QStringLiteral(" WHERE entries <> 0 ORDER BY 1")
                                                             : QStringLiteral(" ORDER BY id");
            const QList<QStringList> inFile = rowsOf(source.db(), table, columns, tail);
            QVERIFY2(!inFile.isEmpty(), qPrintable(table));
            QCOMPARE(rowsOf(server.db(), table, columns, tail), inFile);
        }
        // The only bill the invoice report lists: open, and with a date.
        QCOMPARE(rowsOf(server.db(), QStringLiteral("invoice_tally"), {QStringLiteral("sum(shown)")}, {}),
                 QList<QStringList>{{QStringLiteral("int 1")}});
    }

    // The program now works on the server: the next bill and product get ids past every one the
    // file gave (the deleted product's too), and a number already taken moves on.
    QSqlDatabase db = DBHelper::database();
    QCOMPARE(Schema::versionOf(db), Schema::kVersion);
    bill::Bill next;
    next.add({1, QStringLiteral("Masala Dosa"), 1, 45.5, 45.5});
    const InvoiceStore::Saved saved =
        InvoiceStore::save(next, QStringLiteral("INV-1741163229123"), QStringLiteral("07/03/2025 10:00 AM"));
    QCOMPARE(saved.id, 4);
    QCOMPARE(saved.invoiceNo, QStringLiteral("INV-1741163229124"));
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT max(id) AS n FROM invoice_items"))->value("n").toLongLong(), 3);
    QCOMPARE(DBHelper::insertProduct({{"product_name", "Idli"}, {"qty", 1.0}}), 5);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = 1"))->value("qty").toDouble(),
             6.0);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT sum(shown) AS n FROM invoice_tally"))->value("n").toLongLong(),
             2);
}

void TestServer::copyToServer_olderFile_upgradedInACopyNotInPlace()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    const QString file = QDir(env.home()).filePath(QStringLiteral("older.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        DBHelper::_createTables(db, *Engines::sqlite());
        Engines::run(db, QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount, status) VALUES"
                                        " ('INV-1', '05/03/2025 02:07 PM', 10, 'open'),"
                                        " ('INV-2', '05/03/2025 11:59 PM', 0.1, 'close'),"
                                        " ('INV-3', 'soon', 1, 'open')"));
        Engines::run(db, QStringLiteral("INSERT INTO product_history (product_id, qty_added, date) VALUES"
                                        " (7, 2.5, '2025-03-05T14:07:09.123')"));
        Engines::run(db, QStringLiteral("PRAGMA user_version = 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    const QByteArray before = hashOf(file);

    bool prepared = false;
    const CopyToServer::Result result =
        CopyToServer::copy(file, serverOf(env), [&](CopyToServer::Stage stage, qint64, qint64) {
            prepared = prepared || stage == CopyToServer::Stage::Preparing;
        });
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(prepared);
    QCOMPARE(hashOf(file), before);

    const qint64 day = QDate(2025, 3, 5).toJulianDay();
    Peek server(env);
    QCOMPARE(rowsOf(server.db(), QStringLiteral("invoices"), {QStringLiteral("day"), QStringLiteral("minute")},
                    QStringLiteral(" ORDER BY id")),
             (QList<QStringList>{{QStringLiteral("int %1").arg(day), QStringLiteral("int %1").arg(14 * 60 + 7)},
                                 {QStringLiteral("int %1").arg(day), QStringLiteral("int %1").arg(23 * 60 + 59)},
                                 {QStringLiteral("NULL"), QStringLiteral("NULL")}}));
    QCOMPARE(rowsOf(server.db(), QStringLiteral("product_history"), {QStringLiteral("day")}, {}),
             QList<QStringList>{{QStringLiteral("int %1").arg(day)}});
    // INV-1 on its day; INV-3's text names no day.
    QCOMPARE(rowsOf(server.db(), QStringLiteral("invoice_tally"), {QStringLiteral("day"), QStringLiteral("shown")},
                    QStringLiteral(" WHERE shown <> 0 ORDER BY day")),
             (QList<QStringList>{{QStringLiteral("int -1"), QStringLiteral("int 1")},
                                 {QStringLiteral("int %1").arg(day), QStringLiteral("int 1")}}));
    QCOMPARE(rowsOf(server.db(), QStringLiteral("production_tally"),
                    {QStringLiteral("product_id"), QStringLiteral("entries")}, {}),
             (QList<QStringList>{{QStringLiteral("int 7"), QStringLiteral("int 1")}}));
    QCOMPARE(rowsOf(server.db(), QStringLiteral("schema_version"), {QStringLiteral("version")}, {}),
             QList<QStringList>{{QStringLiteral("int %1").arg(Schema::kVersion)}});
}

void TestServer::copyToServer_refused_nothingKept_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");
    QTest::newRow("server holds the program's tables")
        << "tables"
        << "already holds this program's tables (day_close_lines, day_closes, expenses, ingredient_picks, "
           "ingredients, invoice_items, invoice_tally, invoices, materials, product_history, production_tally, "
           "products, purchase_items, purchases, recipes, saved_documents, schema_version, users). Copy into a "
           "new, empty database.";
    QTest::newRow("server holds other rows") << "rows"
                                             << "is not empty: its table public.notes holds rows.";
    QTest::newRow("an invoice number twice")
        << "twice"
        << "Nothing was copied: The file holds the invoice number INV-1741163229123 more than once (bills 1, 2), and "
           "the server keeps every invoice number unique.";
    QTest::newRow("a text in a money column")
        << "text"
        << "Nothing was copied: the server cannot take the file's table products, row 2: its price holds the text "
           "\"lots\" where the server keeps a number.";
    QTest::newRow("a NUL in a name")
        << "nul"
        << "the server cannot take the file's table materials, row 1: its material holds a text with a NUL";
    QTest::newRow("the server changes a figure as it stores it")
        << "changed"
        << "Nothing was copied: The server's copy does not match the file: products, row 2, price: 0.1 in the file, "
           "1.1 on the server";
    QTest::newRow("not a database") << "garbage"
                                    << "cannot be read as a canteen database: ";
    QTest::newRow("a newer file") << "newer" << Schema::newerText(Schema::kVersion + 1);
    QTest::newRow("stopped while copying") << "stop"
                                           << "The copy was stopped; nothing was kept on the server.";
}

void TestServer::copyToServer_refused_nothingKept()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    QFETCH(QString, fault);
    QFETCH(QString, said);
    TestEnv env;
    onTheFile(env, [&] {
        fillCanteen();
        if (fault == QLatin1String("twice"))
            DBHelper::exec(QStringLiteral("UPDATE invoices SET invoice_no = 'INV-1741163229123' WHERE id = 2"));
        else if (fault == QLatin1String("text"))
            DBHelper::exec(QStringLiteral("UPDATE products SET price = 'lots' WHERE id = 2"));
        else if (fault == QLatin1String("nul"))
            DBHelper::exec(QStringLiteral("UPDATE materials SET material = CAST(X'52006963' AS TEXT) WHERE id = 1"));
        else if (fault == QLatin1String("newer"))
            DBHelper::exec(QStringLiteral("PRAGMA user_version = %1").arg(Schema::kVersion + 1));
    });
    const QString file = DBHelper::databasePath();
    if (fault == QLatin1String("garbage")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("Not a database at all, just some text.\n").repeated(200));
    } else if (fault == QLatin1String("tables")) {
        DBHelper::database(); // the program's schema, no rows
        DBHelper::closeForTesting();
    } else if (fault == QLatin1String("rows") || fault == QLatin1String("changed")) {
        Engines::postgres(serverOf(env))->open(QStringLiteral("raw"), Engine::Role::Main, {});
        {
            QSqlDatabase raw = QSqlDatabase::database(QStringLiteral("raw"), false);
            if (fault == QLatin1String("rows")) {
                Engines::run(raw, QStringLiteral("CREATE TABLE notes (line TEXT)"));
                Engines::run(raw, QStringLiteral("INSERT INTO notes VALUES ('keep me')"));
            } else {
                // No table yet: the products table, once made, gets a trigger that adds 1 to one
                // price as it is stored.
                Engines::run(raw, QStringLiteral("CREATE FUNCTION sly_price() RETURNS trigger LANGUAGE plpgsql AS $$"
                                                 " BEGIN IF NEW.id = 2 THEN NEW.price := NEW.price + 1; END IF;"
                                                 " RETURN NEW; END $$"));
                Engines::run(raw, QStringLiteral("CREATE FUNCTION sly_setup() RETURNS event_trigger LANGUAGE plpgsql"
                                                 " AS $$ BEGIN IF to_regclass('products') IS NOT NULL AND NOT EXISTS"
                                                 " (SELECT 1 FROM pg_trigger WHERE tgname = 'sly') THEN"
                                                 " CREATE TRIGGER sly BEFORE INSERT ON products FOR EACH ROW"
                                                 " EXECUTE FUNCTION sly_price(); END IF; END $$"));
                Engines::run(raw, QStringLiteral("CREATE EVENT TRIGGER sly_on_create ON ddl_command_end"
                                                 " WHEN TAG IN ('CREATE TABLE') EXECUTE FUNCTION sly_setup()"));
            }
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
    const QByteArray before = hashOf(file);
    const QStringList serverBefore = Peek(env).contents();

    std::atomic<bool> stop = false;
    const CopyToServer::Result result = CopyToServer::copy(
        file, serverOf(env),
        [&](CopyToServer::Stage stage, qint64 done, qint64) {
            if (fault == QLatin1String("stop") && stage == CopyToServer::Stage::Copying && done > 0)
                stop = true;
        },
        &stop);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(said), qPrintable(result.message));
    QCOMPARE(Peek(env).contents(), serverBefore);
    QCOMPARE(hashOf(file), before);
}

void TestServer::copyToServer_fromTheCommandLine_printsTheComparison()
{
    if (!TestEnv::onServer())
        QSKIP("needs a server (CANTEEN_TEST_ENGINE=postgresql)");
    TestEnv env;
    onTheFile(env, fillCanteen);
    const QString file = DBHelper::databasePath();
    const QStringList arguments{QStringLiteral("--copy-to-server"),
                                QStringLiteral("postgresql:///") + env.serverDatabase(), QStringLiteral("--from"),
                                file};
    QProcess program;
    program.start(QStringLiteral(CANTEEN_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(60000));
    QString out = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(program.exitCode() == 0, qPrintable(out + QString::fromUtf8(program.readAllStandardError())));
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.last().startsWith(QStringLiteral("Copied 24 rows from ")), qPrintable(out));
    QVERIFY2(lines.last().endsWith(QStringLiteral("every row count, total and row matches the file.")),
             qPrintable(out));
    QVERIFY2(lines.first().startsWith(QStringLiteral("Table")), qPrintable(out));
    const QStringList products = lines.filter(QRegularExpression(QStringLiteral("^products ")));
    QCOMPARE(products.size(), 1);
    QCOMPARE(products.first().simplified(),
             QStringLiteral("products 3 3 qty 7.40000000000000004 7.40000000000000004 yes"));

    // Again into the same database: refused, and the program says so by its exit code.
    program.start(QStringLiteral(CANTEEN_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(60000));
    out = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(out.startsWith(QStringLiteral("Nothing was copied: The server database ")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("already holds this program's tables")), qPrintable(out));
}

CANTEEN_TEST_MAIN(TestServer)
#include "tst_server.moc"
