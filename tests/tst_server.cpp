// What only a server shows: several counters saving at the same moment, a server's schema
// version, the address a server is named by and the password file it is reached with.
#include "MyApp.h"
#include "core/bill.h"
#include "database/backup.h"
#include "database/busy_wait.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "database/invoice_store.h"
#include "database/schema.h"
#include "platform/settings_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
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

CANTEEN_TEST_MAIN(TestServer)
#include "tst_server.moc"
