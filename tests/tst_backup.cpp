// Automatic copies of the database, their rotation, and restoring one: through the settings
// screen's "Backups" section and the login screen's offer when the database cannot be read.
#include "support/test_env.h"

#include "HomePage.h"
#include "MyApp.h"
#include "core/clock.h"
#include "database/backup.h"
#include "database/db_helper.h"
#include "database/schema.h"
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
#include <QLabel>
#include <QLockFile>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <memory>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The expectations assume the program's own clock reads this day: copies made without an explicit
// date are expected under canteen_db-2025-03-05.db, and the rotation rows count back from it.
const QDate kToday(2025, 3, 5);

// Inserts n bills numbered INV-0 to INV-(n-1). Each call restarts at INV-0, so repeated calls
// repeat invoice numbers. The date 'd' and total 1 are placeholders, because the tests only count
// rows.
void addBills(int n)
{
    for (int i = 0; i < n; ++i)
        DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES (?, 'd', 1)"),
                       {QStringLiteral("INV-%1").arg(i)});
}

// Runs one statement on the file at `path` with a connection of its own.
bool execIn(const QString &path, const QString &sql)
{
    // A fixed connection name, added and removed within one call, so repeated calls never meet a
    // leftover connection.
    const QString name = QStringLiteral("poke");
    // Stays false when the file cannot be opened or the statement fails, so callers can QVERIFY
    // the result.
    bool done = false;
    {
        // The handle lives only inside this block: Qt needs every QSqlDatabase copy destroyed
        // before removeDatabase, or it warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open())
            done = QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

// Counts invoices in a database file through a connection of its own. Returns -1 when the file
// cannot be opened, has no invoices table, or is not a database, so "< 3" or a comparison with a
// count also covers unreadable files.
int billsInFile(const QString &path)
{
    const QString name = QStringLiteral("peek");
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only, so counting never creates a missing file, writes a journal, or changes the
        // file being checked.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM invoices")) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    // Runs after the block has destroyed its handle, for the same reason as in execIn.
    QSqlDatabase::removeDatabase(name);
    return n;
}

// Replaces the whole file with the given bytes; an empty array leaves a zero-length file. On a
// failed open, QVERIFY records the failure and returns from this helper only.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList fileNames(const QString &folder)
{
    // Only *.db files, sorted by name. Because '-' sorts before '.',
    // canteen_db-2025-03-05-140709.db comes before canteen_db-2025-03-05.db.
    return QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
}

// Path of the regular copy for a day inside the backups folder, as the program names it.
QString backupOf(const QDate &day)
{
    return Backup::folder() + QLatin1Char('/') + Backup::fileNameFor(day);
}

// Group and others may neither read, write nor enter.
bool ownerOnly(const QString &path)
{
    // Masks the group and other bits. The result equals the empty set only when none of the six is
    // set; owner bits are ignored.
    return (QFile::permissions(path)
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
               | QFile::ExeOther))
           == QFile::Permissions();
}

// A full disk as SQLite meets it, injected where SQLite meets the system: while `full` is set,
// every write to a file whose name ends in ".part" (a copy being made) fails with SQLITE_FULL,
// as a write that finds no room does. Everything else goes to the system's own layer unchanged.
class FullDisk {
public:
    // Copies the default VFS and overrides only xOpen. Registering it with makeDflt = 1 makes it
    // the default, so every connection opened afterwards without a VFS name goes through it.
    FullDisk()
    {
        // A null name asks SQLite for the current default VFS; it is kept so that opens can be
        // forwarded to it.
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        // Registration needs a name distinct from the real layer's.
        vfs.zName = "canteen-full-disk";
        vfs.xOpen = &FullDisk::open;
        sqlite3_vfs_register(&vfs, 1);
    }
    // Unregistering gives the default back to the previous layer. full is static and outlives this
    // object, so it is cleared here or later writes in the same process would keep failing.
    ~FullDisk()
    {
        sqlite3_vfs_unregister(&vfs);
        full = false;
    }

    // Atomic because the write callback may run on the backup's worker thread while the test sets
    // or reads it.
    static inline std::atomic<bool> full{false};
    // Counts every successful open of a .part file, so a test can tell that a later attempt really
    // tried to write a copy.
    static inline std::atomic<int> partOpens{0};

private:
    // Opens through the real layer first, so the file is a real system file. Only afterwards are
    // its methods swapped.
    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        const int rc = real->xOpen(real, name, file, flags, outFlags);
        // Leaves untouched any failed open, nameless temporary files, names not ending in ".part",
        // and files the real layer gave no methods to.
        if (rc != SQLITE_OK || !name || !QByteArray(name).endsWith(".part") || !file->pMethods)
            return rc;
        ++partOpens;
        // The system's own file, with its writes answered here.
        static sqlite3_io_methods methods;
        // The replacement table is built once, from the first .part file opened. It copies every
        // entry of the system's table and replaces only xWrite.
        static const sqlite3_io_methods *system = nullptr;
        if (!system) {
            system = file->pMethods;
            methods = *system;
            // A captureless lambda converts to the C function pointer SQLite expects. It can still
            // read full and system because both are static. While full is set, the write returns
            // SQLITE_FULL without writing anything.
            methods.xWrite = [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
                return full ? SQLITE_FULL : system->xWrite(f, data, amount, offset);
            };
        }
        // Only a file that uses the same system table as the one copied gets the replacement; any
        // other keeps its own methods.
        if (file->pMethods == system)
            file->pMethods = &methods;
        return rc;
    }

    // The default layer found at construction, to which every open and every unfailed write is
    // forwarded.
    static inline sqlite3_vfs *real = nullptr;
    // Outlives the test: a connection opened through it keeps using it after it is unregistered.
    static inline sqlite3_vfs vfs{};
};

} // namespace

// Each private slot is a Qt test. Qt runs init before each one and cleanup after it, and a slot
// ending in _data supplies the rows that QFETCH reads in the slot of the same name.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    // Every test starts from a fresh environment with an admin account whose password is secret.
    void init();
    void cleanup();

    void rotation_keepsTwoWeeksAndOnePerMonth_data();
    void rotation_keepsTwoWeeksAndOnePerMonth();
    void backUpNow_listsACheckedPrivateCopy();
    void backUpToFolder_writesThere();
    void backUp_holdsSavesStillInTheWriteAheadLog();
    void restore_fromTheList_data();
    void restore_fromTheList();
    void restore_killedMidway_leavesOneWholeDatabase_data();
    void restore_killedMidway_leavesOneWholeDatabase();
    void restore_screenClosedMidway_changesNothing();
    void restore_databaseWrittenMeanwhile_isRefused();
    void restore_olderCopyIsUpgradedNewerRefused();
    void login_unreadableDatabase_offersNewestGoodBackup();
    void signIn_makesTheDaysCopy();

    void login_emptyDatabaseBesideBackups_offersRestoreAndKeepsTheDaysCopy();
    void backUp_neverReplacesACopyThatHoldsMore_data();
    void backUp_neverReplacesACopyThatHoldsMore();
    void wrongClock_keepsMonthlyCopiesAndNeverOffersAFutureCopy();
    void interruptedWork_leftoversGoAtNextStart_copiesStayPrivate();
    void automaticBackups_fullDisk_saidOnce();
    void close_windowGoesFirst_secondStartWaitsForTheBackup();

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
    // A stored session means startApp resumes it and signs in without the login screen.
    m_env->storeSession(QStringLiteral("admin"));
}

// Runs after every test, even a failed one.
void TestBackup::cleanup()
{
    // Hooks capture the finished test's locals by reference, so the hook is cleared before
    // anything else, or a later backup step would call into a dead stack frame.
    Backup::setStepHookForTesting({});
    // m_nav points at a window of the environment, so it is dropped before the environment goes.
    m_nav = nullptr;
    m_env.reset();
}

// Opens the settings page in a window and waits for its backup list to load. The list loads in the
// background while backupBusy() is true.
SettingsPage *TestBackup::openSettings()
{
    auto *page = new SettingsPage;
    m_nav = m_env->window(page);
    // qWaitFor gives up after its default timeout. Only a warning is printed here, and the test's
    // own row-count assertions then fail.
    if (!QTest::qWaitFor([page] { return !page->backupBusy(); }))
        qWarning("the list of backups did not load");
    return page;
}

void TestBackup::rotation_keepsTwoWeeksAndOnePerMonth_data()
{
    // Columns: how many daily copies exist counting back from kToday, an optional extra copy dated
    // by a wrong clock, the day rotation treats as today, how many dates survive, and the oldest
    // survivor.
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("wrongClockCopy");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QDate>("oldestKept");
    const QDate none;
    // Daily copies reaching back `days` days from 5 March 2025.
    QTest::newRow("a week") << 7 << none << kToday << 7 << kToday.addDays(-6);
    // February's newest (the 28th) is among the last 14 days already.
    QTest::newRow("a month") << 31 << none << kToday << 14 << QDate(2025, 2, 20);
    // 45 days reach back to 20 Jan. The 14 newest copies cover 20 Feb to 5 Mar, and 31 Jan is
    // added as January's newest, giving 15.
    QTest::newRow("into January: its last day too") << 45 << none << kToday << 15 << QDate(2025, 1, 31);
    // 14 days (20 Feb - 5 Mar), then 31 Jan, 31 Dec ... 30 Apr 2024 for the months before.
    QTest::newRow("two years") << 730 << none << kToday << 14 + 10 << QDate(2024, 4, 30);
    // Months without copies (the canteen closed for a year) take no place.
    QTest::newRow("a year's gap") << 45 << none << QDate(2026, 3, 5) << 15 << QDate(2025, 1, 31);
    // One start under a clock years ahead: its copy takes the place of one new day and one new
    // month, as a real new day would; every other month keeps its copy.
    QTest::newRow("clock years ahead") << 730 << QDate(2031, 6, 1) << QDate(2031, 6, 1) << 1 + 13 + 9
                                       << QDate(2024, 5, 31);
    // The clock right again: that copy is after today, kept, and takes no place of the others.
    QTest::newRow("clock right again") << 730 << QDate(2031, 6, 1) << kToday << 1 + 14 + 10 << QDate(2024, 4, 30);
    // A clock years behind: every copy is after "today" and none goes.
    QTest::newRow("clock years behind") << 730 << none << QDate(2001, 1, 1) << 730 << kToday.addDays(-729);
}

// keptDates is pure date arithmetic: no files are touched, so the whole rotation rule is checked
// here apart from copying.
void TestBackup::rotation_keepsTwoWeeksAndOnePerMonth()
{
    QFETCH(int, days);
    QFETCH(QDate, wrongClockCopy);
    QFETCH(QDate, today);
    QFETCH(int, kept);
    QFETCH(QDate, oldestKept);
    QList<QDate> dates;
    for (int i = 0; i < days; ++i)
        dates << kToday.addDays(-i);
    if (wrongClockCopy.isValid())
        dates << wrongClockCopy;
    // The result is expected newest first, so first() is the newest kept date and last() the
    // oldest.
    const QList<QDate> result = Backup::keptDates(dates, today);
    QCOMPARE(result.size(), kept);
    // The wrong-clock copy, when present, is the newest date of all and must come first.
    QCOMPARE(result.first(), wrongClockCopy.isValid() ? wrongClockCopy : kToday);
    QCOMPARE(result.last(), oldestKept);
    // Only 13 recent days are required, because in the "clock years ahead" row the future copy
    // takes one of the 14 day places, leaving 5 Mar back to 21 Feb.
    for (int i = 0; i < 13 && i < days; ++i)
        QVERIFY(result.contains(kToday.addDays(-i)));
}

// Makes a copy from the settings page and checks its name, content, integrity, permissions and the
// list row it produces.
void TestBackup::backUpNow_listsACheckedPrivateCopy()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(3);
    // Old copies from earlier runs: kept or thinned out by the rotation.
    QVERIFY(QDir().mkpath(Backup::folder()));
    // Four older copies of the live file under past dates. None lies within the last 14 days of
    // kToday, so each counts as its month's copy.
    for (const QDate &d : {QDate(2024, 1, 10), QDate(2024, 11, 2), QDate(2024, 11, 20), QDate(2025, 2, 1)})
        QVERIFY(QFile::copy(m_env->databasePath(), Backup::folder() + QLatin1Char('/') + Backup::fileNameFor(d)));

    SettingsPage *page = openSettings();
    // The list shows the four files already there before any backup is made.
    QCOMPARE(page->backupTable()->model()->rowCount(), 4);
    QTest::mouseClick(page->backUpNowButton(), Qt::LeftButton);
    // The backup runs in the background, so the notification is polled. value(0) is an empty
    // string until the first notification appears.
    QTRY_COMPARE(TestEnv::notifications(m_nav).value(0), QStringLiteral("Backup saved: canteen_db-2025-03-05.db"));
    QTRY_VERIFY(!page->backupBusy());

    const QString copy = Backup::folder() + QStringLiteral("/canteen_db-2025-03-05.db");
    QCOMPARE(billsInFile(copy), 3);
    // An empty string from checkCopy means the copy passed the program's own check.
    QCOMPARE(Backup::checkCopy(copy), QString());
    // 0x0077 is the set of group and other bits in Qt's permission flags, so the copy may be read
    // only by its owner.
    QCOMPARE(QFileInfo(copy).permissions() & 0x0077, QFile::Permissions());
    // All four older ones fall within the last 14 copies.
    QCOMPARE(fileNames(Backup::folder()).size(), 5);

    QAbstractItemModel *model = page->backupTable()->model();
    QCOMPARE(model->rowCount(), 5);
    // Row 0 is the newest copy, its date shown as dd/MM/yyyy.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("05/03/2025"));
    // Column 3 holds the copy's bill count and column 2 its size in KB, as the header check below
    // confirms for column 3.
    QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("3"));
    QVERIFY(model->index(0, 2).data().toString().endsWith(QStringLiteral(" KB")));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Bills"));
}

void TestBackup::backUpToFolder_writesThere()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(2);
    // A folder in the test home stands in for the folder the operator picks.
    const QString stick = m_env->home() + QStringLiteral("/usb");
    QVERIFY(QDir().mkpath(stick));
    // The folder dialog is replaced by a handler that returns the folder at once, so no dialog is
    // shown.
    Dialogs::setChooseFolderHandler([stick](const Dialogs::Request &) { return std::optional<QString>(stick); });
    SettingsPage *page = openSettings();
    QTest::mouseClick(page->backUpToButton(), Qt::LeftButton);
    QTRY_VERIFY(!TestEnv::notifications(m_nav).isEmpty());
    QVERIFY(TestEnv::notifications(m_nav).first().startsWith(QStringLiteral("Backup saved: ")));
    QCOMPARE(billsInFile(stick + QStringLiteral("/canteen_db-2025-03-05.db")), 2);
    // Exactly one file: nothing besides the copy, such as a .part leftover, is left in the chosen
    // folder.
    QCOMPARE(fileNames(stick).size(), 1);
}

// Checks that a backup includes bills still held in the write-ahead log and yields a single file
// in rollback-journal form.
void TestBackup::backUp_holdsSavesStillInTheWriteAheadLog()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(3);
    QVERIFY(DBHelper::usesWriteAheadLog());
    const QString live = m_env->databasePath();
    // The bills are in the log beside the file, not yet in the file: a copy of the file alone
    // would not hold them.
    QVERIFY(QFileInfo(live + QStringLiteral("-wal")).size() > 0);
    const QString fileAlone = m_env->home() + QStringLiteral("/file-alone.db");
    QVERIFY(QFile::copy(live, fileAlone));
    // The raw copy may hold fewer bills, or no invoices table at all (billsInFile gives -1), which
    // also passes.
    QVERIFY(billsInFile(fileAlone) < 3);

    // Called directly with a date, without any page, so the result's error can be read at once.
    QCOMPARE(Backup::backUpNow(kToday).error, QString());
    const QString copy = backupOf(kToday);
    // The copy is one file, in the rollback journal's form: it opens on its own anywhere (a USB
    // stick, read-only) and leaves no log files in the backups folder.
    QFile header(copy);
    QVERIFY(header.open(QIODevice::ReadOnly));
    const QByteArray first = header.read(20);
    // In the SQLite header, bytes 18 and 19 are the write and read format versions. 1 means the
    // rollback journal and 2 would mean WAL, so both must be 1.
    QCOMPARE(int(first.at(18)), 1);
    QCOMPARE(int(first.at(19)), 1);
    QCOMPARE(billsInFile(copy), 3);
    // Unlike fileNames, this lists every file, so a -wal or -shm beside the copy would appear
    // here.
    QCOMPARE(QDir(Backup::folder()).entryList(QDir::Files), QStringList{Backup::fileNameFor(kToday)});
}

void TestBackup::restore_fromTheList_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("good copy") << false;
    QTest::newRow("damaged copy") << true;
}

// Restores a copy chosen in the list after the operator confirms. A good copy replaces the live
// data and the replaced database is kept as a backup; a damaged copy is refused and changes
// nothing.
void TestBackup::restore_fromTheList()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    QFETCH(bool, damaged);
    addBills(2);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    const QString copy = Backup::folder() + QStringLiteral("/canteen_db-2025-03-01.db");
    // Overwrites the second half of the copy with a fill byte. The header stays intact but the
    // later pages are spoiled, so only a full check finds the damage.
    if (damaged) {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        f.seek(size / 2);
        f.write(QByteArray(int(size - size / 2), char(0x5A)));
    }
    // The live database now differs from the copy: 7 bills against 2.
    addBills(5); // 7 bills now
    QStringList asked;
    // Records each question and answers yes without showing a dialog.
    Dialogs::setConfirmHandler([&asked](const Dialogs::Request &r) {
        asked << r.text;
        return true;
    });

    // The files are read and checked off the window thread; the section shows it is busy.
    std::atomic<bool> onWindowThread{false};
    std::atomic<bool> checked{false};
    QSemaphore go;
    // At the "backed-up" step the hook records which thread runs the restore, then blocks on the
    // semaphore. The worker is held while the test inspects the page. The 20-second bound keeps a
    // failed test from hanging.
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
    // The question is asked within the click itself, before any background work, so it is counted
    // without waiting.
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().contains(QStringLiteral("canteen_db-2025-03-01.db")));
    // A damaged copy is refused before the "backed-up" step, so the hook never blocks and there is
    // nothing to release.
    if (!damaged) {
        QTRY_VERIFY_WITH_TIMEOUT(checked.load(), 20000);
        QVERIFY(!onWindowThread.load());
        QVERIFY(page->backupBusy());
        // While the worker runs, every backup action on the page is disabled, so a second backup
        // or restore cannot start alongside.
        for (QPushButton *b : {page->backUpNowButton(), page->backUpToButton(), page->restoreButton()})
            QVERIFY(!b->isEnabled());
        // Lets the held worker go on to copy and rename.
        go.release();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!page->backupBusy(), 20000);
    QVERIFY(page->restoreButton()->isEnabled());

    const QString live = m_env->databasePath();
    if (damaged) {
        QVERIFY(
            TestEnv::notifications(m_nav).first().startsWith(QStringLiteral("Failed: This copy cannot be restored: ")));
        // A refused restore leaves all 7 bills and makes no before-restore copy in the backups
        // folder.
        QCOMPARE(billsInFile(live), 7);
        QCOMPARE(fileNames(Backup::folder()), QStringList{QStringLiteral("canteen_db-2025-03-01.db")});
        return;
    }
    QCOMPARE(TestEnv::notifications(m_nav).first(), QStringLiteral("Database restored from canteen_db-2025-03-01.db"));
    // The connection reads the restored file, and the replaced one is kept as a backup.
    QCOMPARE(
        DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices"))->value(QStringLiteral("n")).toInt(),
        2);
    const QStringList names = fileNames(Backup::folder());
    // The restored-from copy plus the database kept before the restore, which still holds the 7
    // bills.
    QCOMPARE(names.size(), 2);
    QVERIFY(names.last().contains(QStringLiteral("before-restore")));
    QCOMPARE(billsInFile(Backup::folder() + QLatin1Char('/') + names.last()), 7);
    QCOMPARE(page->backupTable()->model()->rowCount(), 2);
}

void TestBackup::restore_killedMidway_leavesOneWholeDatabase_data()
{
    // The step at which the restoring process is killed, and the bill count the live file must
    // hold afterwards. Any kill before the rename leaves the old 7-bill database; a kill after it
    // leaves the restored 2.
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("billsAfter");
    QTest::newRow("after keeping the current database") << "backed-up" << 7;
    QTest::newRow("after writing the incoming copy") << "copied" << 7;
    QTest::newRow("after the rename") << "renamed" << 2;
}

// Kills a real process partway through a restore and checks that the live file is always one whole
// database, either the old one or the new one.
void TestBackup::restore_killedMidway_leavesOneWholeDatabase()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    QFETCH(QString, step);
    QFETCH(int, billsAfter);
    addBills(2);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    addBills(5);
    const QString copy = Backup::folder() + QStringLiteral("/canteen_db-2025-03-01.db");
    // SQLite connections must not be carried across fork, so the parent's connection is closed
    // before forking.
    DBHelper::closeForTesting();

    // The child runs the restore. The hook raises SIGKILL at the chosen step, so the process dies
    // with no cleanup at all.
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray at = step.toLatin1();
        Backup::setStepHookForTesting([at](const char *name) {
            if (at == name)
                raise(SIGKILL);
        });
        Backup::restore(copy, kToday);
        // _exit skips the destructors of state copied from the parent. Reaching it means the step
        // never fired, which WIFSIGNALED then reports as a failure.
        _exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));

    const QString live = m_env->databasePath();
    // The live file must pass the same integrity check as a copy.
    QCOMPARE(Backup::checkCopy(live), QString());
    QCOMPARE(billsInFile(live), billsAfter);
    // The program starts on it as usual.
    QCOMPARE(
        DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices"))->value(QStringLiteral("n")).toInt(),
        billsAfter);
}

// Closes the settings page while a restore is held after the incoming file is written. The restore
// must be dropped and its incoming file removed.
void TestBackup::restore_screenClosedMidway_changesNothing()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(2);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    addBills(5);
    Dialogs::setConfirmHandler([](const Dialogs::Request &) { return true; });
    std::atomic<bool> copied{false};
    QSemaphore go;
    // Blocks the worker just after the incoming copy is written and before it could replace the
    // live file.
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
    // The incoming database is written beside the live file under this suffix before the rename.
    const QString incoming = live + QStringLiteral(".restoring");
    QVERIFY(QFile::exists(incoming));
    // The operator leaves the screen before the copy is ready: the restore is dropped.
    QPointer<SettingsPage> gone(page);
    m_nav->close(page);
    QTRY_VERIFY(!gone);
    // Only now does the worker resume, finding its page gone.
    go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(incoming), 20000);
    QCOMPARE(billsInFile(live), 7);
    QCOMPARE(
        DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices"))->value(QStringLiteral("n")).toInt(),
        7);
}

// Splits a restore into its two calls and saves a bill between them. The finishing call must see
// that the live data changed and refuse.
void TestBackup::restore_databaseWrittenMeanwhile_isRefused()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(2);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    addBills(5);
    const Backup::PreparedRestore prepared =
        Backup::prepareRestore(Backup::folder() + QStringLiteral("/canteen_db-2025-03-01.db"), kToday);
    // After prepare, the incoming file exists and nothing has replaced the live file yet.
    QCOMPARE(prepared.result.error, QString());
    QVERIFY(QFile::exists(prepared.incoming));
    // A bill saved after the current database was kept: that backup would miss it.
    addBills(1);
    // finishRestore is where the live database is compared with the one kept at prepare time.
    const Backup::Result r = Backup::finishRestore(prepared);
    QCOMPARE(r.error, QStringLiteral("The database changed while the restore was prepared; nothing was restored"));
    QVERIFY(!QFile::exists(prepared.incoming));
    QCOMPARE(
        DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices"))->value(QStringLiteral("n")).toInt(),
        8);
}

// A copy at schema version 1 is upgraded when restored. A copy claiming a version newer than the
// program's is refused before anything is written.
void TestBackup::restore_olderCopyIsUpgradedNewerRefused()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    // Bills carrying real dates and times, so the upgrade has dates from which to fill the day
    // column.
    for (int i = 0; i < 3; ++i)
        DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES (?, ?, 1)"),
                       {QStringLiteral("INV-%1").arg(i), QStringLiteral("05/03/2025 10:0%1 AM").arg(i)});
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 1)).error, QString());
    const QString copy = Backup::folder() + QStringLiteral("/canteen_db-2025-03-01.db");
    // The copy as an earlier version would have made it: version 1, no day columns.
    const auto rewrite = [&copy](const QStringList &statements) {
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(copy);
            QVERIFY(raw.open());
            for (const QString &sql : statements)
                QVERIFY2(QSqlQuery(raw).exec(sql), qPrintable(sql));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    };
    // The triggers and the index that refer to day are dropped first, because SQLite refuses to
    // drop a column that a trigger or an index still uses.
    QStringList backToOne;
    for (const char *trigger :
         {"invoice_tally_insert", "invoice_tally_delete", "invoice_tally_leave", "invoice_tally_enter"})
        backToOne << QStringLiteral("DROP TRIGGER ") + QString::fromLatin1(trigger);
    backToOne << QStringLiteral("DROP INDEX invoices_by_day") << QStringLiteral("ALTER TABLE invoices DROP COLUMN day")
              << QStringLiteral("PRAGMA user_version = 1");
    rewrite(backToOne);
    // Two more bills make the live database differ from the copy.
    addBills(2);

    const Backup::PreparedRestore older = Backup::prepareRestore(copy, kToday);
    QCOMPARE(older.result.error, QString());
    QCOMPARE(Backup::finishRestore(older).error, QString());
    // After the restore, the live file is at the program's current schema version.
    QCOMPARE(DBHelper::selectOne(QStringLiteral("PRAGMA user_version"))->first().toInt(), DBHelper::schemaVersion);
    // All 3 restored bills got a day value from their dates during the upgrade.
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoices WHERE day IS NOT NULL"))
                 ->value(QStringLiteral("n"))
                 .toInt(),
             3);

    // Marks the copy one version newer than this program knows.
    rewrite({QStringLiteral("PRAGMA user_version = %1").arg(DBHelper::schemaVersion + 1)});
    const Backup::PreparedRestore newer = Backup::prepareRestore(copy, kToday);
    QCOMPARE(newer.result.error,
             QStringLiteral("This copy cannot be restored: ") + Schema::newerText(DBHelper::schemaVersion + 1));
    // A refused copy leaves no incoming file, and the live schema is untouched.
    QVERIFY(!QFile::exists(DBHelper::databasePath() + QStringLiteral(".restoring")));
    QCOMPARE(DBHelper::selectOne(QStringLiteral("PRAGMA user_version"))->first().toInt(), DBHelper::schemaVersion);
}

// Makes the live file unreadable and signs in. The login screen offers the newest good copy,
// restores it off the window thread, keeps the unreadable file and leaves every backup owner-only.
void TestBackup::login_unreadableDatabase_offersNewestGoodBackup()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(4);
    QCOMPARE(Backup::backUpNow(QDate(2025, 3, 4)).error, QString());
    // The connection is closed and the stored username removed, so the next sign-in goes through
    // the login screen against the file on disk.
    DBHelper::closeForTesting();
    SettingsStore::remove(QStringLiteral("username"));
    const QString live = m_env->databasePath();
    // 200 lines of plain text: a non-empty file that SQLite rejects.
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
    // Same hold as in restore_fromTheList: the worker stops at "backed-up" until the test releases
    // it.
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
    // The copy to offer is looked for (whole files checked) while the screen waits.
    QVERIFY(login->restoring());
    QVERIFY(!login->loginButton()->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
    // The question names the copy by its date in dd/MM/yyyy form: the 4 March copy made above.
    QVERIFY(asked.first().contains(QStringLiteral("04/03/2025")));
    QTRY_VERIFY_WITH_TIMEOUT(checked.load(), 20000);
    QVERIFY(!onWindowThread.load());
    QVERIFY(login->restoring());
    QVERIFY(!login->loginButton()->isEnabled());
    go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!login->restoring(), 20000);
    QVERIFY(login->loginButton()->isEnabled());
    // The read failure is reported first, then the restore, in that order.
    QCOMPARE(TestEnv::notifications(nav),
             (QStringList{QStringLiteral("The database cannot be read: file is not a database"),
                          QStringLiteral("Database restored from canteen_db-2025-03-04.db")}));
    QCOMPARE(billsInFile(live), 4);
    // The unreadable file was kept, byte for byte.
    bool keptGarbage = false;
    for (const QString &name : fileNames(Backup::folder())) {
        QFile f(Backup::folder() + QLatin1Char('/') + name);
        // At least one file in the backups folder must equal the unreadable file byte for byte.
        keptGarbage |= f.open(QIODevice::ReadOnly) && f.readAll() == garbage;
    }
    QVERIFY(keptGarbage);
    // Includes hidden files, so every file in the folder must be owner-only, whatever its name.
    for (const QString &name : QDir(Backup::folder()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(ownerOnly(Backup::folder() + QLatin1Char('/') + name), qPrintable(name));

    // Signing in again now works.
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_VERIFY(nav->top() != login);
}

// The first sign-in of a day makes that day's copy in the background.
void TestBackup::signIn_makesTheDaysCopy()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(1);
    const QString today = Backup::folder() + QStringLiteral("/canteen_db-2025-03-05.db");
    QVERIFY(!QFile::exists(today));
    m_env->startApp(); // the stored session resumes: the day's first sign-in
    QTRY_VERIFY(QFile::exists(today));
    // Waits until the background work has ended before the copy is opened and counted.
    Backup::waitForBackground();
    QCOMPARE(billsInFile(today), 1);
}

// After a day's copy exists, the live file is cut to zero bytes. Signing in offers that copy
// without first giving the empty file a schema, and a close while the file is still empty does not
// replace the day's copy.
void TestBackup::login_emptyDatabaseBesideBackups_offersRestoreAndKeepsTheDaysCopy()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(3);
    // Signed in once today (the day's copy is made), then quit.
    m_env->startApp();
    QTRY_VERIFY(QFile::exists(backupOf(kToday)));
    Backup::waitForBackground();
    // A close with the same data leaves the day's copy at 3 bills.
    MyApp::backUpAtClose();
    QCOMPARE(billsInFile(backupOf(kToday)), 3);

    // The database cut to nothing; the next start is not a first start.
    DBHelper::closeForTesting();
    SettingsStore::remove(QStringLiteral("username"));
    const QString live = m_env->databasePath();
    // A zero-byte file, without even an SQLite header.
    writeBytes(live, QByteArray());
    QStringList asked;
    qint64 sizeWhenAsked = -1;
    bool answer = false;
    // Records each question and the live file's size at the moment of asking. It answers with
    // `answer`: no the first time, yes the second.
    Dialogs::setConfirmHandler([&](const Dialogs::Request &r) {
        asked << r.text;
        sizeWhenAsked = QFileInfo(live).size();
        return answer;
    });
    auto *login = new LoginPage;
    Navigator *nav = m_env->window(login);
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("admin"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("secret"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    // The empty file is reported within the click.
    QCOMPARE(TestEnv::notifications(nav),
             QStringList{QStringLiteral("The database cannot be read: the file is empty")});
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
    // After a no, nothing is being restored.
    QVERIFY(!login->restoring());
    QVERIFY(asked.first().contains(QStringLiteral("05/03/2025")));
    // Never given a fresh schema.
    QCOMPARE(sizeWhenAsked, 0);

    // Quitting without restoring leaves the day's copy as it was.
    MyApp::backUpAtClose();
    QCOMPARE(QFileInfo(live).size(), 0);
    QCOMPARE(fileNames(Backup::folder()), QStringList{Backup::fileNameFor(kToday)});
    QCOMPARE(billsInFile(backupOf(kToday)), 3);

    // Asked again, the operator says yes: the day's work is back and signing in works.
    nav->show();
    answer = true;
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!login->restoring(), 20000);
    QCOMPARE(TestEnv::notifications(nav).last(), QStringLiteral("Database restored from canteen_db-2025-03-05.db"));
    QCOMPARE(billsInFile(live), 3);
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_VERIFY(nav->top() != login);
}

void TestBackup::backUp_neverReplacesACopyThatHoldsMore_data()
{
    // Columns: the change made after the first copy, the .db files expected afterwards in name
    // order, the notification expected, and the bills expected in the first copy.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("billsInFirst");
    const QString first = QStringLiteral("canteen_db-2025-03-05.db");
    // The timestamp 14:07:09 is the time the clock reads when the second copy is made. By the sort
    // rule in fileNames, this name comes before the plain one.
    const QString second = QStringLiteral("canteen_db-2025-03-05-140709.db");
    const QString keptBoth = QStringLiteral(
        "Backup saved: canteen_db-2025-03-05-140709.db; canteen_db-2025-03-05.db holds more and is kept too");
    const QString replaced = QStringLiteral("Backup saved: canteen_db-2025-03-05.db");
    QTest::newRow("a bill fewer") << "delete bill" << QStringList{second, first} << keptBoth << 3;
    // Fewer accounts with the same bills still counts as the earlier copy holding more.
    QTest::newRow("an account fewer, bills the same")
        << "delete account" << QStringList{second, first} << keptBoth << 3;
    QTest::newRow("a bill more") << "add bill" << QStringList{first} << replaced << 4;
    QTest::newRow("the earlier copy unreadable") << "damage copy" << QStringList{first} << replaced << 3;
    QTest::newRow("a recipe line fewer") << "delete recipe" << QStringList{second, first} << keptBoth << 3;
    // An earlier copy lacking the recipes table is not counted as holding more, so it is replaced.
    QTest::newRow("the earlier copy made before recipes") << "copy without recipes" << QStringList{first} << replaced
                                                          << 3;
}

// A backup made later the same day may replace that day's copy only if the copy holds no more in
// any table. Otherwise the new copy gets a time-stamped name and both are kept.
void TestBackup::backUp_neverReplacesACopyThatHoldsMore()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    QFETCH(QString, change);
    QFETCH(QStringList, files);
    QFETCH(QString, note);
    QFETCH(int, billsInFirst);
    addBills(3);
    // A second account and a recipe line, so that accounts and recipes, as well as bills, have
    // something that can go missing.
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("cashier")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    DBHelper::exec(QStringLiteral("INSERT INTO recipes (product_id, material_id, qty) VALUES (1, 1, 0.5)"));
    QCOMPARE(Backup::backUpNow(kToday).error, QString());
    const QString first = backupOf(kToday);
    if (change == QLatin1String("delete bill"))
        DBHelper::exec(QStringLiteral("DELETE FROM invoices WHERE invoice_no = 'INV-0'"));
    else if (change == QLatin1String("delete account"))
        DBHelper::exec(QStringLiteral("DELETE FROM users WHERE username = 'cashier'"));
    else if (change == QLatin1String("delete recipe"))
        DBHelper::exec(QStringLiteral("DELETE FROM recipes"));
    else if (change == QLatin1String("copy without recipes"))
        QVERIFY(execIn(first, QStringLiteral("DROP TABLE recipes")));
    else if (change == QLatin1String("add bill"))
        DBHelper::exec(
            QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES ('INV-X', 'd', 1)"));
    else
        writeBytes(first, QByteArray("not a database\n").repeated(100));

    SettingsPage *page = openSettings();
    QTest::mouseClick(page->backUpNowButton(), Qt::LeftButton);
    QTRY_COMPARE(TestEnv::notifications(m_nav).value(0), note);
    QTRY_VERIFY(!page->backupBusy());
    QCOMPARE(fileNames(Backup::folder()), files);
    // 4 when "add bill" replaced the copy with the live data. 3 when the old copy was kept, or
    // when the damaged copy was replaced with the unchanged 3 bills.
    QCOMPARE(billsInFile(first), billsInFirst);
    QCOMPARE(page->backupTable()->model()->rowCount(), files.size());

    // Later that day, with more work: the newest copy of the day takes it; a fuller one stays.
    const int now = billsInFile(m_env->databasePath());
    DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES ('INV-Y', 'd', 1)"));
    QTest::mouseClick(page->backUpNowButton(), Qt::LeftButton);
    QTRY_COMPARE(TestEnv::notifications(m_nav).size(), 2);
    QTRY_VERIFY(!page->backupBusy());
    // The same file names as before: the second backup of the day writes over the newest copy of
    // the day rather than adding a third.
    QCOMPARE(fileNames(Backup::folder()), files);
    // files.first() is the newest copy of the day, so it holds the new count.
    QCOMPARE(billsInFile(Backup::folder() + QLatin1Char('/') + files.first()), now + 1);
    if (files.size() > 1)
        QCOMPARE(billsInFile(first), billsInFirst);
}

// A start under a clock years ahead must keep the monthly copies. Once the clock is right, that
// future copy is kept and marked, and the login screen never offers it.
void TestBackup::wrongClock_keepsMonthlyCopiesAndNeverOffersAFutureCopy()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(2);
    // What two years of use leave: the last days, and the last copy of each month before.
    QCOMPARE(Backup::backUpNow(kToday.addDays(-1)).error, QString());
    const QString model = backupOf(kToday.addDays(-1));
    QList<QDate> monthEnds;
    for (int back = 0; back < 24; ++back)
        monthEnds << QDate(2025, 3, 1).addMonths(-back).addDays(-1); // 28 Feb 2025 ... 31 Mar 2023
    for (int back = 2; back <= 6; ++back)
        QVERIFY(QFile::copy(model, backupOf(kToday.addDays(-back))));
    for (const QDate &d : std::as_const(monthEnds))
        QVERIFY(QFile::copy(model, backupOf(d)) || d == QDate(2025, 2, 28));

    // One start under a clock set years ahead.
    Clock::pin(QDateTime(QDate(2031, 6, 1), QTime(9, 0)));
    // The resumed session's sign-in makes a copy dated 1 June 2031 and rotates with that day as
    // today.
    m_env->startApp();
    QTRY_VERIFY(QFile::exists(backupOf(QDate(2031, 6, 1))));
    Backup::waitForBackground();
    // Every month of the last eleven with copies keeps its copy, as does every recent day.
    for (const QDate &d : monthEnds.mid(0, 10))
        QVERIFY2(QFile::exists(backupOf(d)), qPrintable(d.toString(Qt::ISODate)));
    for (int back = 1; back <= 6; ++back)
        QVERIFY(QFile::exists(backupOf(kToday.addDays(-back))));

    // The clock set right: that copy is kept, marked in the list, and a backup made now
    // thins out the others as before.
    Clock::pin(QDateTime(kToday, QTime(14, 7, 9)));
    SettingsPage *page = openSettings();
    QTest::mouseClick(page->backUpNowButton(), Qt::LeftButton);
    QTRY_COMPARE(TestEnv::notifications(m_nav).value(0), QStringLiteral("Backup saved: canteen_db-2025-03-05.db"));
    QTRY_VERIFY(!page->backupBusy());
    QAbstractItemModel *list = page->backupTable()->model();
    // The future copy sorts first, as the newest date, and is marked as lying after today.
    QCOMPARE(list->index(0, 0).data().toString(), QStringLiteral("01/06/2031 (after today)"));
    QCOMPARE(list->index(1, 0).data().toString(), QStringLiteral("05/03/2025"));
    QVERIFY(QFile::exists(backupOf(QDate(2031, 6, 1))));
    for (const QDate &d : monthEnds.mid(0, 10))
        QVERIFY(QFile::exists(backupOf(d)));

    // The database unreadable: the copy offered is the newest dated up to today.
    DBHelper::closeForTesting();
    SettingsStore::remove(QStringLiteral("username"));
    writeBytes(m_env->databasePath(), QByteArray("this is not a database\n").repeated(200));
    QStringList asked;
    // Records the offer and declines, so nothing is restored.
    Dialogs::setConfirmHandler([&asked](const Dialogs::Request &r) {
        asked << r.text;
        return false;
    });
    auto *login = new LoginPage;
    m_env->window(login);
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("admin"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("secret"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
    // The offer is the 5 March copy, the newest on or before today, not the 2031 one.
    QVERIFY2(asked.first().contains(QStringLiteral("05/03/2025")), qPrintable(asked.first()));
}

// Copies and their folder are owner-only from the start. Leftovers of a killed backup and a killed
// restore are cleared when the data folder is next claimed, and copies left readable by others are
// made owner-only.
void TestBackup::interruptedWork_leftoversGoAtNextStart_copiesStayPrivate()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(2);
    // Owner-only from the first moment: looked at while the first copy is still being made.
    const QString part = backupOf(kToday) + QStringLiteral(".part");
    // The folder does not exist yet, so the backup creates it, and its permissions are seen from
    // that first moment.
    QVERIFY(!QFileInfo::exists(Backup::folder()));
    bool folderPrivate = false;
    bool partPrivate = false;
    // At "part-written" the partial copy exists under its .part name and has not yet taken its
    // final name.
    Backup::setStepHookForTesting([&](const char *name) {
        if (qstrcmp(name, "part-written") == 0) {
            folderPrivate = ownerOnly(Backup::folder());
            partPrivate = QFile::exists(part) && ownerOnly(part);
        }
    });
    QCOMPARE(Backup::backUpNow(kToday).error, QString());
    QVERIFY(folderPrivate);
    QVERIFY(partPrivate);
    // Cleared before forking so each child installs only its own killing hook.
    Backup::setStepHookForTesting({});
    // The live database now has 5 bills, against 2 in the day's copy.
    addBills(3);
    DBHelper::closeForTesting();

    // A backup killed before its copy took its name, and a restore killed before its rename.
    for (const char *at : {"part-written", "copied"}) {
        const pid_t child = fork();
        if (child == 0) {
            const QByteArray step(at);
            Backup::setStepHookForTesting([step](const char *name) {
                if (step == name)
                    raise(SIGKILL);
            });
            if (step == "part-written")
                Backup::backUpNow(kToday);
            else
                Backup::restore(backupOf(kToday), kToday);
            _exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
    }
    const QString incoming = m_env->databasePath() + QStringLiteral(".restoring");
    QVERIFY(QFile::exists(part));
    QVERIFY(QFile::exists(incoming));
    // The killed backup never replaced the day's copy, which still holds 2 bills.
    QCOMPARE(billsInFile(backupOf(kToday)), 2);
    // A copy an earlier version left readable by everyone.
    QVERIFY(QFile::setPermissions(backupOf(kToday),
                                  QFile::permissions(backupOf(kToday)) | QFile::ReadGroup | QFile::ReadOther));

    // The next start, holding the data folder, knows no backup or restore is under way.
    std::unique_ptr<QLockFile> claim = MyApp::claimDataFolder();
    QVERIFY(claim);
    QVERIFY(!QFile::exists(part));
    QVERIFY(!QFile::exists(incoming));
    const QStringList names = fileNames(Backup::folder());
    QCOMPARE(names.size(), 2); // the day's copy and the database kept before the restore
    QVERIFY(names.first().endsWith(QStringLiteral("-before-restore.db")));
    QCOMPARE(billsInFile(backupOf(kToday)), 2);
    // The database kept before the killed restore holds the 5 bills that were live then.
    QCOMPARE(billsInFile(Backup::folder() + QLatin1Char('/') + names.first()), 5);
    QVERIFY(ownerOnly(Backup::folder()));
    for (const QString &name : QDir(Backup::folder()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(ownerOnly(Backup::folder() + QLatin1Char('/') + name), qPrintable(name));
    // The restore died before its rename, so the live file still holds 5.
    QCOMPARE(billsInFile(m_env->databasePath()), 5);
}

// With the disk full, the automatic copy fails. The failure is said once per run, though every
// sign-in tries again, and a failure at close is reported at the next start only.
void TestBackup::automaticBackups_fullDisk_saidOnce()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(2);
    const QString failed = QStringLiteral("Automatic backup failed: The disk is full");
    // Registered for the rest of this test only; its destructor at the end gives the default layer
    // back.
    FullDisk disk;
    FullDisk::full = true;

    // The day's first sign-in: the copy cannot be made, and the window says so.
    Navigator *window = m_env->startApp();
    QTRY_VERIFY(qobject_cast<HomePage *>(window->top()));
    Backup::waitForBackground();
    // Exactly one notice after the first failed attempt.
    QTRY_COMPARE(TestEnv::notifications(window), QStringList{failed});
    QVERIFY(!QFile::exists(backupOf(kToday)));
    // No file at all: the failed .part is not left behind.
    QCOMPARE(QDir(Backup::folder()).entryList(QDir::Files), QStringList());

    // Signed out and in again: tried again, failed again, not said again.
    auto *home = qobject_cast<HomePage *>(window->top());
    QTest::mouseClick(home->railButton(HomePage::kLogoutIndex), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<LoginPage *>(window->top()));
    auto *login = qobject_cast<LoginPage *>(window->top());
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("admin"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("secret"));
    // The .part opens so far, so the next sign-in can be shown to make a new attempt.
    const int attempts = FullDisk::partOpens;
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<HomePage *>(window->top()));
    Backup::waitForBackground();
    // Delivers queued calls from the background thread, such as a second failure notice, before
    // asserting that none was added.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QVERIFY(FullDisk::partOpens > attempts);
    QCOMPARE(TestEnv::notifications(window), QStringList{failed});

    // Closed with the disk still full: said at the next start, once.
    MyApp::backUpAtClose();
    QVERIFY(!QFile::exists(backupOf(kToday)));
    // Space is back before the next start, so its sign-in can make the copy.
    FullDisk::full = false;
    const QString atClose = QStringLiteral("The backup made when the program last closed failed: The disk is full");
    // The close's failure is reported by the next start, which is a new window.
    Navigator *next = m_env->startApp();
    QTRY_VERIFY(TestEnv::notifications(next).contains(atClose));
    // The closed program let go of its database: the sign-in opens it again first.
    QTRY_VERIFY(qobject_cast<HomePage *>(next->top()));
    Backup::waitForBackground();
    QVERIFY(QFile::exists(backupOf(kToday)));
    Navigator *third = m_env->startApp();
    QTRY_VERIFY(qobject_cast<HomePage *>(third->top()));
    // A third start repeats neither the close failure nor any other notice.
    QCOMPARE(TestEnv::notifications(third), QStringList());
}

// At close, the window is hidden before the copy is made and a closing marker exists during the
// copy. A second start waits, showing why, while the marker and the lock remain, and gives up with
// a message after a timeout.
void TestBackup::close_windowGoesFirst_secondStartWaitsForTheBackup()
{
    if (TestEnv::onServer())
        QSKIP("copies of this PC's database file; a server is backed up by pg_dump (tst_database_settings)");
    addBills(2);
    // Held like a running program's lock, so a second claim below must wait for it.
    std::unique_ptr<QLockFile> running = MyApp::claimDataFolder();
    QVERIFY(running);
    Navigator *window = m_env->startApp();
    QTRY_VERIFY(qobject_cast<HomePage *>(window->top()));
    Backup::waitForBackground();
    // Three bills now, so the copy made at close differs from the one made at sign-in.
    addBills(1);

    // The window is gone before the copy is made, and a start meanwhile can tell it is closing.
    const QString marker = MyApp::closingMarkerPath();
    // Starts true, so a hook that never fires also fails the check.
    bool shownDuringCopy = true;
    bool markedClosing = false;
    Backup::setStepHookForTesting([&](const char *name) {
        if (qstrcmp(name, "part-written") == 0) {
            shownDuringCopy = window->isVisible();
            markedClosing = QFile::exists(marker);
        }
    });
    MyApp::backUpAtClose();
    Backup::setStepHookForTesting({});
    QVERIFY(!shownDuringCopy);
    QVERIFY(markedClosing);
    // The marker exists only while the close is copying.
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(billsInFile(backupOf(kToday)), 3);

    // A second start while the closing copy still holds the folder waits, saying why, and
    // starts once the copy lets go.
    QStringList told;
    // Inform dialogs are recorded instead of shown.
    Dialogs::setInformHandler([&told](const Dialogs::Request &r) { told << r.text; });
    // An empty marker file is enough to tell a starting program that a close is backing up.
    const auto markClosing = [&marker] {
        QFile f(marker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    markClosing();
    QString shownWhileWaiting;
    // Fires while the claim below is waiting. It can run only if the wait keeps the event loop
    // going, and it records the label shown meanwhile.
    QTimer::singleShot(50, [&shownWhileWaiting] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *label = qobject_cast<QLabel *>(w); label && label->isVisible())
                shownWhileWaiting = label->text();
        }
    });
    // At 400 ms the simulated close finishes: the marker goes and the first lock is released,
    // letting the waiting claim succeed.
    QTimer::singleShot(400, [&] {
        QFile::remove(marker);
        running.reset();
    });
    std::unique_ptr<QLockFile> second = MyApp::claimDataFolder();
    QVERIFY(second);
    // A wait that ends in time shows only the label, never an inform dialog.
    QCOMPARE(told, QStringList());
    QCOMPARE(shownWhileWaiting, QStringLiteral("Bresnova Canteen is still backing up; it starts in a moment"));
    // The waiting label is hidden once the claim succeeds.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QLabel *>(w) || !w->isVisible());

    // A close that takes longer than a start waits: told so, not that the program is running.
    markClosing();
    // With a 300 ms limit, the claim gives up and returns null.
    QVERIFY(!MyApp::claimDataFolder(300));
    // The message says the program is still backing up, not that another copy of the program is
    // running.
    QCOMPARE(told, QStringList{QStringLiteral("Bresnova Canteen is still backing up; try again in a moment")});
}

CANTEEN_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
