// Automatic copies of the database, their rotation, and restoring one: through the settings
// screen's "Backups" section and the login screen's offer when the database cannot be read.
#include "support/test_env.h"

#include "core/clock.h"
#include "database/backup.h"
#include "database/db_helper.h"
#include "pages/login_page.h"
#include "pages/setting_page.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <atomic>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QDate kToday(2025, 3, 5);

void addBills(int n)
{
    for (int i = 0; i < n; ++i)
        DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES (?, 'd', 1)"),
                       {QStringLiteral("INV-%1").arg(i)});
}

int billsInFile(const QString &path)
{
    const QString name = QStringLiteral("peek");
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM invoices")) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rotation_keepsTwoWeeksAndOnePerMonth_data();
    void rotation_keepsTwoWeeksAndOnePerMonth();
    void backUpNow_listsACheckedPrivateCopy();
    void backUpToFolder_writesThere();
    void restore_fromTheList_data();
    void restore_fromTheList();
    void restore_killedMidway_leavesOneWholeDatabase_data();
    void restore_killedMidway_leavesOneWholeDatabase();
    void restore_screenClosedMidway_changesNothing();
    void restore_databaseWrittenMeanwhile_isRefused();
    void login_unreadableDatabase_offersNewestGoodBackup();
    void signIn_makesTheDaysCopy();

private:
    SettingsPage *openSettings();

    std::unique_ptr<TestEnv> m_env;
    Navigator *m_nav = nullptr;
};

void TestBackup::init()
{
    m_env = std::make_unique<TestEnv>();
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    m_env->storeSession(QStringLiteral("admin"));
}

void TestBackup::cleanup()
{
    Backup::setStepHookForTesting({});
    m_nav = nullptr;
    m_env.reset();
}

SettingsPage *TestBackup::openSettings()
{
    auto *page = new SettingsPage;
    m_nav = m_env->window(page);
    if (!QTest::qWaitFor([page] { return !page->backupBusy(); }))
        qWarning("the list of backups did not load");
    return page;
}

void TestBackup::rotation_keepsTwoWeeksAndOnePerMonth_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QDate>("oldestKept");
    // Daily copies reaching back `days` days from 5 March 2025.
    QTest::newRow("a week") << 7 << 7 << kToday.addDays(-6);
    // February's newest (the 28th) is among the last 14 days already.
    QTest::newRow("a month") << 31 << 14 << QDate(2025, 2, 20);
    QTest::newRow("into January: its last day too") << 45 << 15 << QDate(2025, 1, 31);
    // 14 days (20 Feb - 5 Mar), then 31 Jan, 31 Dec ... 30 Apr 2024 for the months before.
    QTest::newRow("two years") << 730 << 14 + 10 << QDate(2024, 4, 30);
}

void TestBackup::rotation_keepsTwoWeeksAndOnePerMonth()
{
    QFETCH(int, days);
    QFETCH(int, kept);
    QFETCH(QDate, oldestKept);
    QList<QDate> dates;
    for (int i = 0; i < days; ++i)
        dates << kToday.addDays(-i);
    const QList<QDate> result = Backup::keptDates(dates, kToday);
    QCOMPARE(result.size(), kept);
    QCOMPARE(result.first(), kToday);
    QCOMPARE(result.last(), oldestKept);
    for (int i = 0; i < 14 && i < days; ++i)
        QVERIFY(result.contains(kToday.addDays(-i)));
}

void TestBackup::backUpNow_listsACheckedPrivateCopy()
{
    addBills(3);
    // Old copies from earlier runs: kept or thinned out by the rotation.
    QVERIFY(QDir().mkpath(Backup::folder()));
    for (const QDate &d : {QDate(2024, 1, 10), QDate(2024, 11, 2), QDate(2024, 11, 20), QDate(2025, 2, 1)})
        QVERIFY(QFile::copy(m_env->databasePath(), Backup::folder() + QLatin1Char('/') + Backup::fileNameFor(d)));

    SettingsPage *page = openSettings();
    QCOMPARE(page->backupTable()->model()->rowCount(), 4);
    QTest::mouseClick(page->backUpNowButton(), Qt::LeftButton);
    QTRY_COMPARE(TestEnv::notifications(m_nav).value(0), QStringLiteral("Backup saved: canteen_db-2025-03-05.db"));
    QTRY_VERIFY(!page->backupBusy());

    const QString copy = Backup::folder() + QStringLiteral("/canteen_db-2025-03-05.db");
    QCOMPARE(billsInFile(copy), 3);
    QCOMPARE(Backup::checkCopy(copy), QString());
    QCOMPARE(QFileInfo(copy).permissions() & 0x0077, QFile::Permissions());
    // All four older ones fall within the last 14 copies.
    QCOMPARE(fileNames(Backup::folder()).size(), 5);

    QAbstractItemModel *model = page->backupTable()->model();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("05/03/2025"));
    QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("3"));
    QVERIFY(model->index(0, 2).data().toString().endsWith(QStringLiteral(" KB")));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Bills"));
}

void TestBackup::backUpToFolder_writesThere()
{
    addBills(2);
    const QString stick = m_env->home() + QStringLiteral("/usb");
    QVERIFY(QDir().mkpath(stick));
    Dialogs::setChooseFolderHandler([stick](const Dialogs::Request &) { return std::optional<QString>(stick); });
    SettingsPage *page = openSettings();
    QTest::mouseClick(page->backUpToButton(), Qt::LeftButton);
    QTRY_VERIFY(!TestEnv::notifications(m_nav).isEmpty());
    QVERIFY(TestEnv::notifications(m_nav).first().startsWith(QStringLiteral("Backup saved: ")));
    QCOMPARE(billsInFile(stick + QStringLiteral("/canteen_db-2025-03-05.db")), 2);
    QCOMPARE(fileNames(stick).size(), 1);
}

void TestBackup::restore_fromTheList_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("good copy") << false;
    QTest::newRow("damaged copy") << true;
}

void TestBackup::restore_fromTheList()
{
    QFETCH(bool, damaged);
    addBills(2);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    const QString copy = Backup::folder() + QStringLiteral("/canteen_db-2025-03-01.db");
    if (damaged) {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        f.seek(size / 2);
        f.write(QByteArray(int(size - size / 2), char(0x5A)));
    }
    addBills(5); // 7 bills now
    QStringList asked;
    Dialogs::setConfirmHandler([&asked](const Dialogs::Request &r) {
        asked << r.text;
        return true;
    });

    // The files are read and checked off the window thread; the section shows it is busy.
    std::atomic<bool> onWindowThread{false};
    std::atomic<bool> checked{false};
    QSemaphore go;
    Backup::setStepHookForTesting([&](const char *name) {
        if (qstrcmp(name, "backed-up") != 0)
            return;
        onWindowThread = QThread::currentThread() == qApp->thread();
        checked = true;
        go.tryAcquire(1, 20000);
    });

    SettingsPage *page = openSettings();
    page->backupTable()->selectRow(0);
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().contains(QStringLiteral("canteen_db-2025-03-01.db")));
    if (!damaged) {
        QTRY_VERIFY_WITH_TIMEOUT(checked.load(), 20000);
        QVERIFY(!onWindowThread.load());
        QVERIFY(page->backupBusy());
        for (QPushButton *b : {page->backUpNowButton(), page->backUpToButton(), page->restoreButton()})
            QVERIFY(!b->isEnabled());
        go.release();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!page->backupBusy(), 20000);
    QVERIFY(page->restoreButton()->isEnabled());

    const QString live = m_env->databasePath();
    if (damaged) {
        QVERIFY(TestEnv::notifications(m_nav).first().startsWith(
            QStringLiteral("Failed: This copy cannot be restored: ")));
        QCOMPARE(billsInFile(live), 7);
        QCOMPARE(fileNames(Backup::folder()), QStringList{QStringLiteral("canteen_db-2025-03-01.db")});
        return;
    }
    QCOMPARE(TestEnv::notifications(m_nav).first(), QStringLiteral("Database restored from canteen_db-2025-03-01.db"));
    // The connection reads the restored file, and the replaced one is kept as a backup.
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices"))->value(QStringLiteral("n")).toInt(),
             2);
    const QStringList names = fileNames(Backup::folder());
    QCOMPARE(names.size(), 2);
    QVERIFY(names.last().contains(QStringLiteral("before-restore")));
    QCOMPARE(billsInFile(Backup::folder() + QLatin1Char('/') + names.last()), 7);
    QCOMPARE(page->backupTable()->model()->rowCount(), 2);
}

void TestBackup::restore_killedMidway_leavesOneWholeDatabase_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("billsAfter");
    QTest::newRow("after keeping the current database") << "backed-up" << 7;
    QTest::newRow("after writing the incoming copy") << "copied" << 7;
    QTest::newRow("after the rename") << "renamed" << 2;
}

void TestBackup::restore_killedMidway_leavesOneWholeDatabase()
{
    QFETCH(QString, step);
    QFETCH(int, billsAfter);
    addBills(2);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    addBills(5);
    const QString copy = Backup::folder() + QStringLiteral("/canteen_db-2025-03-01.db");
    DBHelper::closeForTesting();

    const pid_t child = fork();
    if (child == 0) {
        const QByteArray at = step.toLatin1();
        Backup::setStepHookForTesting([at](const char *name) {
            if (at == name)
                raise(SIGKILL);
        });
        Backup::restore(copy, kToday);
        _exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));

    const QString live = m_env->databasePath();
    QCOMPARE(Backup::checkCopy(live), QString());
    QCOMPARE(billsInFile(live), billsAfter);
    // The program starts on it as usual.
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices"))->value(QStringLiteral("n")).toInt(),
             billsAfter);
}

void TestBackup::restore_screenClosedMidway_changesNothing()
{
    addBills(2);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    addBills(5);
    Dialogs::setConfirmHandler([](const Dialogs::Request &) { return true; });
    std::atomic<bool> copied{false};
    QSemaphore go;
    Backup::setStepHookForTesting([&](const char *name) {
        if (qstrcmp(name, "copied") == 0) {
            copied = true;
            go.tryAcquire(1, 20000);
        }
    });

    SettingsPage *page = openSettings();
    page->backupTable()->selectRow(0);
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(copied.load(), 20000);
    const QString live = m_env->databasePath();
    const QString incoming = live + QStringLiteral(".restoring");
    QVERIFY(QFile::exists(incoming));
    // The operator leaves the screen before the copy is ready: the restore is dropped.
    QPointer<SettingsPage> gone(page);
    m_nav->close(page);
    QTRY_VERIFY(!gone);
    go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(incoming), 20000);
    QCOMPARE(billsInFile(live), 7);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices"))->value(QStringLiteral("n")).toInt(),
             7);
}

void TestBackup::restore_databaseWrittenMeanwhile_isRefused()
{
    addBills(2);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    addBills(5);
    const Backup::PreparedRestore prepared =
        Backup::prepareRestore(Backup::folder() + QStringLiteral("/canteen_db-2025-03-01.db"), kToday);
    QCOMPARE(prepared.result.error, QString());
    QVERIFY(QFile::exists(prepared.incoming));
    // A bill saved after the current database was kept: that backup would miss it.
    addBills(1);
    const Backup::Result r = Backup::finishRestore(prepared);
    QCOMPARE(r.error, QStringLiteral("The database changed while the restore was prepared; nothing was restored"));
    QVERIFY(!QFile::exists(prepared.incoming));
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices"))->value(QStringLiteral("n")).toInt(),
             8);
}

void TestBackup::login_unreadableDatabase_offersNewestGoodBackup()
{
    addBills(4);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 4)).error, QString());
    DBHelper::closeForTesting();
    SettingsStore::remove(QStringLiteral("username"));
    const QString live = m_env->databasePath();
    const QByteArray garbage = QByteArray("this is not a database\n").repeated(200);
    writeBytes(live, garbage);

    QStringList asked;
    Dialogs::setConfirmHandler([&asked](const Dialogs::Request &r) {
        asked << r.text;
        return true;
    });
    // The files are read and checked off the window thread while the screen waits, disabled.
    std::atomic<bool> onWindowThread{false};
    std::atomic<bool> checked{false};
    QSemaphore go;
    Backup::setStepHookForTesting([&](const char *name) {
        if (qstrcmp(name, "backed-up") != 0)
            return;
        onWindowThread = QThread::currentThread() == qApp->thread();
        checked = true;
        go.tryAcquire(1, 20000);
    });
    auto *login = new LoginPage;
    Navigator *nav = m_env->window(login);
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("admin"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("secret"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);

    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().contains(QStringLiteral("04/03/2025")));
    QTRY_VERIFY_WITH_TIMEOUT(checked.load(), 20000);
    QVERIFY(!onWindowThread.load());
    QVERIFY(login->restoring());
    QVERIFY(!login->loginButton()->isEnabled());
    go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!login->restoring(), 20000);
    QVERIFY(login->loginButton()->isEnabled());
    QCOMPARE(TestEnv::notifications(nav),
             (QStringList{QStringLiteral("The database cannot be read: file is not a database"),
                          QStringLiteral("Database restored from canteen_db-2025-03-04.db")}));
    QCOMPARE(billsInFile(live), 4);
    // The unreadable file was kept, byte for byte.
    bool keptGarbage = false;
    for (const QString &name : fileNames(Backup::folder())) {
        QFile f(Backup::folder() + QLatin1Char('/') + name);
        keptGarbage |= f.open(QIODevice::ReadOnly) && f.readAll() == garbage;
    }
    QVERIFY(keptGarbage);

    // Signing in again now works.
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_VERIFY(nav->top() != login);
}

void TestBackup::signIn_makesTheDaysCopy()
{
    addBills(1);
    const QString today = Backup::folder() + QStringLiteral("/canteen_db-2025-03-05.db");
    QVERIFY(!QFile::exists(today));
    m_env->startApp(); // the stored session resumes: the day's first sign-in
    QTRY_VERIFY(QFile::exists(today));
    Backup::waitForBackground();
    QCOMPARE(billsInFile(today), 1);
}

CANTEEN_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
