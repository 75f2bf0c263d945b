/*
 * Builds and tears down the per-test world, and gives tests helpers that lock, inspect and
 * sabotage the database on either engine. The TestEnv constructor closes any open connection and
 * picks SQLite or a freshly created server database. It then points HOME, the XDG folders and the
 * settings file into its temporary directory, pins the clock and installs handlers that answer
 * every dialog negatively. The destructor undoes all of this in an order that lets background work
 * finish before the database is closed or dropped. The free functions branch on onServer() and
 * send engine-specific SQL through DBHelper.
 */
#include "test_env.h"

#include "MyApp.h"
#include "core/clock.h"
#include "database/background.h"
#include "database/backup.h"
#include "database/busy_wait.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/opener.h"
#include "platform/print_dialog.h"
#include "platform/save_dialog.h"
#include "platform/settings_store.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

bool TestEnv::onServer()
{
    // Only the exact value "postgresql" selects the server; an unset variable or any other value
    // means SQLite.
    return qgetenv("CANTEEN_TEST_ENGINE") == "postgresql";
}

void runOnTestServer(const QString &sql)
{
    // A separately named connection keeps these admin statements off the program's own connection.
    const QString name = QStringLiteral("canteen-test-admin");
    QString failure;
    {
        // The handle lives inside this block so that it is destroyed before removeDatabase(),
        // which Qt otherwise reports as a connection still in use.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The maintenance database, whatever PGDATABASE names for the tests' own.
        admin.setDatabaseName(QStringLiteral("postgres"));
        // client_min_messages=warning keeps notices quiet, such as the one DROP DATABASE IF EXISTS
        // gives when nothing was there.
        admin.setConnectOptions(QStringLiteral("options='-c client_min_messages=warning'"));
        if (!admin.open()) {
            failure = admin.lastError().text();
        } else {
            QSqlQuery q(admin);
            if (!q.exec(sql))
                failure = q.lastError().text();
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The error is thrown only after the connection has been removed, so a failure does not leave
    // the admin connection registered for the next call.
    if (!failure.isEmpty())
        throw DbError(QStringLiteral("Test server: ") + failure);
}

TestEnv::TestEnv()
    : m_opened(std::make_shared<QList<QString>>())
{
    Q_ASSERT(m_dir.isValid());
    DBHelper::closeForTesting();
    if (onServer()) {
        // made counts TestEnv objects in this process, and together with the pid it keeps database
        // names apart. For example, pid 4242 gives canteen_test_4242_1 and then
        // canteen_test_4242_2.
        static int made = 0;
        m_serverDatabase = QStringLiteral("canteen_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        // WITH (FORCE) drops a database left by an earlier run even while sessions are still
        // connected to it.
        runOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS ") + m_serverDatabase
                        + QStringLiteral(" WITH (FORCE)"));
        runOnTestServer(QStringLiteral("CREATE DATABASE ") + m_serverDatabase);
        ServerAddress address;
        address.dbname = m_serverDatabase;
        DBHelper::useEngine(Engines::postgres(address));
    } else {
        DBHelper::useEngine(Engines::sqlite());
    }
    // Data and settings live under the temporary home only.
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    SettingsStore::useFile(m_dir.path() + QStringLiteral("/config/settings.ini"));
    // These failure switches are process-wide, so they are reset here in case an earlier test left
    // them on.
    SettingsStore::setFailWritesForTesting(false);
    SettingsStore::setFailReadsForTesting(false);
    QDir().mkpath(downloads());
    Folders::setDownloadsForTesting(downloads());
    // A fixed moment, so anything stamped with the current time comes out the same on every run.
    Clock::pin(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9, 123)));
    // The handler captures its own copy of the shared pointer, so the list stays alive for as long
    // as the handler does, and opened() sees every URL it records.
    auto opened = m_opened;
    Opener::setTestHandler([opened](const QUrl &url) {
        opened->append(url.toString());
        return true;
    });
    // Returning nullopt answers every save dialog as cancelled.
    SaveDialog::setTestHandler([](const SaveDialog::Request &) { return std::nullopt; });
    // The date pickers are cancelled unless a test answers them.
    DatePicker::setTestHandler([](const DatePicker::Request &) { return std::optional<QDate>(); });
    DateRangePicker::setTestHandler(
        [](const DateRangePicker::Request &) { return std::optional<DateRangePicker::Range>(); });
    // The print dialog is cancelled unless a test answers it.
    PrintDialog::setTestDialog([](QPrinter &) { return false; });
    // Questions are answered "No", messages dismissed and choosers cancelled unless a test answers.
    Dialogs::setConfirmHandler([](const Dialogs::Request &) { return false; });
    Dialogs::setInformHandler([](const Dialogs::Request &) {});
    Dialogs::setChooseFolderHandler([](const Dialogs::Request &) { return std::optional<QString>(); });
    Dialogs::setChooseFileHandler([](const Dialogs::Request &) { return std::optional<QString>(); });
    // The destructor sets this same 5000 ms again, which undoes any limit a test has changed.
    BusyWait::setLimitMs(5000);
}

TestEnv::~TestEnv()
{
    // The windows are deleted first, and only then does the code wait for the background work they
    // started.
    for (Navigator *w : m_windows)
        delete w;
    // Work the screens left behind, and a copy being made on the side, stop before their files
    // and database go.
    Background::waitForIdle();
    Backup::waitForBackground();
    // Screens removed from a window are deleted later; let that happen before the database goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The program's connection closes before the server database is dropped below, so nothing of
    // the program still refers to it.
    DBHelper::closeForTesting();
    if (!m_serverDatabase.isEmpty()) {
        // A failed drop is only logged, because an exception must not leave the destructor.
        try {
            runOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS ") + m_serverDatabase
                            + QStringLiteral(" WITH (FORCE)"));
        } catch (const DbError &e) {
            qWarning("%s", qPrintable(e.text()));
        }
    }
    Clock::unpin();
    Opener::clearTestHandler();
    SaveDialog::clearTestHandler();
    DatePicker::clearTestHandler();
    DateRangePicker::clearTestHandler();
    PrintDialog::clearTestDialog();
    Dialogs::clearTestHandlers();
    BusyWait::setLimitMs(5000);
    Folders::clearDownloadsOverride();
    SettingsStore::setFailWritesForTesting(false);
    SettingsStore::setFailReadsForTesting(false);
}

QString TestEnv::downloads() const
{
    return m_dir.path() + QStringLiteral("/Downloads");
}

QString TestEnv::databasePath() const
{
    return DBHelper::databasePath();
}

void TestEnv::storeSession(const QString &username)
{
    SettingsStore::setValue(QStringLiteral("username"), username);
}

std::optional<QString> TestEnv::storedSession() const
{
    return SettingsStore::value(QStringLiteral("username"));
}

Navigator *TestEnv::window(QWidget *screen)
{
    // TestEnv keeps ownership: the window is added to m_windows and deleted in the destructor.
    auto *nav = new Navigator;
    nav->resize(1280, 800);
    nav->stack(screen);
    nav->show();
    m_windows.append(nav);
    return nav;
}

Navigator *TestEnv::startApp()
{
    Navigator *nav = MyApp::build();
    nav->show();
    m_windows.append(nav);
    return nav;
}

QStringList TestEnv::notifications(Navigator *window)
{
    return window->notifications()->history();
}

void holdDatabaseFile()
{
    if (TestEnv::onServer()) {
        // Every table of the canteen, locked against even a read until the transaction ends.
        DBHelper::exec(QStringLiteral("BEGIN"));
        QSqlQuery q(DBHelper::database());
        // quote_ident keeps each name valid in the LOCK statement, and string_agg gives one
        // comma-separated list, such as a, "B".
        if (!q.exec(QStringLiteral("SELECT string_agg(quote_ident(tablename), ', ') FROM pg_tables"
                                   " WHERE schemaname = current_schema()"))
            || !q.next())
            throw DbError(q.lastError());
        const QString tables = q.value(0).toString();
        // The transaction begun above is still open when this function returns;
        // releaseDatabaseFile() ends it with COMMIT.
        DBHelper::exec(QStringLiteral("LOCK TABLE ") + tables + QStringLiteral(" IN ACCESS EXCLUSIVE MODE"));
        return;
    }
    // In exclusive locking mode SQLite keeps the locks it takes, and BEGIN EXCLUSIVE takes the
    // write lock at once. Together they keep readers on other connections out as well.
    DBHelper::exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    DBHelper::exec(QStringLiteral("BEGIN EXCLUSIVE"));
}

void releaseDatabaseFile()
{
    DBHelper::exec(QStringLiteral("COMMIT"));
    if (TestEnv::onServer())
        return;
    DBHelper::exec(QStringLiteral("PRAGMA locking_mode = NORMAL"));
    // The lock goes with the next read in normal mode.
    DBHelper::selectOne(QStringLiteral("SELECT 1"));
    DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
}

std::optional<QList<qint64>> serverReadsWaiting()
{
    if (!TestEnv::onServer())
        return std::nullopt;
    QSqlDatabase db = DBHelper::database();
    // The activity is read once per transaction unless asked afresh, and holdDatabaseFile()
    // keeps one open.
    Engines::run(db, QStringLiteral("SELECT pg_stat_clear_snapshot()"));
    QSqlQuery q(db);
    // pg_backend_pid() is the calling connection's own process. Leaving it out means only other
    // sessions on this database that are waiting for a lock are listed.
    if (!q.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database()"
                               " AND wait_event_type = 'Lock' AND pid <> pg_backend_pid() ORDER BY pid")))
        throw DbError(q.lastError());
    QList<qint64> pids;
    while (q.next())
        pids << q.value(0).toLongLong();
    return pids;
}

void refuseChanges(const QString &table, const QString &event)
{
    // Example: table "orders" with event "Insert" gives the trigger name refuse_insert_orders.
    const QString name = QStringLiteral("refuse_") + event.toLower() + QLatin1Char('_') + table;
    if (TestEnv::onServer()) {
        // CREATE OR REPLACE lets the shared function be made again for a second table or event
        // without an error.
        DBHelper::exec(QStringLiteral("CREATE OR REPLACE FUNCTION refuse_change() RETURNS trigger LANGUAGE plpgsql"
                                      " AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        // The row trigger raises before any row changes, so the whole statement fails.
        DBHelper::exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION refuse_change()")
                           .arg(name, event, table));
    } else {
        // RAISE(ABORT) ends the statement with the error and undoes the changes it had already
        // made.
        DBHelper::exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .arg(name, event, table));
    }
}

QString queryPlan(const QString &sql, const QVariantList &params)
{
    QSqlDatabase db = DBHelper::database();
    QStringList lines;
    if (TestEnv::onServer()) {
        // A plan is asked of the statement as written: its values go in as literals.
        QString text;
        qsizetype next = 0;
        for (const QChar c : sql) {
            // Each '?' takes the next parameter in order. Question marks beyond the end of the
            // list are kept as written.
            if (c != QLatin1Char('?') || next >= params.size()) {
                text += c;
                continue;
            }
            const QVariant &v = params[next++];
            // Strings are quoted with inner quotes doubled, so it's becomes 'it''s'. Every other
            // value goes in as its toString() text.
            text += v.typeId() == QMetaType::QString
                        ? QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''"))
                              + QLatin1Char('\'')
                        : v.toString();
        }
        Engines::run(db, QStringLiteral("SET enable_seqscan = off"));
        QSqlQuery q(db);
        const bool ok = q.exec(QStringLiteral("EXPLAIN ") + text);
        while (ok && q.next())
            lines << q.value(0).toString().trimmed();
        // The setting is reset before any error is thrown, so it never stays on the program's
        // connection.
        Engines::run(db, QStringLiteral("RESET enable_seqscan"));
        if (!ok)
            throw DbError(q.lastError());
    } else {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            throw DbError(q.lastError());
        for (const QVariant &v : params)
            q.addBindValue(v);
        if (!q.exec())
            throw DbError(q.lastError());
        while (q.next())
            lines << q.value(3).toString();
    }
    return lines.join(QLatin1String("; "));
}

bool planReadsATableWhole(const QString &plan)
{
    // Looks for each engine's mark of a whole-table read: "Seq Scan" on the server, "SCAN" in
    // SQLite's detail text.
    return plan.contains(TestEnv::onServer() ? QLatin1String("Seq Scan") : QLatin1String("SCAN"));
}

void prepareTestApplication()
{
    // Test mode sends QStandardPaths to test locations, away from the user's own data and
    // settings.
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QApplication::setApplicationName(QStringLiteral("CanteenTest"));
}

void prepareTestLook(QApplication &app)
{
    MyApp::setUp(app);
    QStandardPaths::setTestModeEnabled(true);
}
