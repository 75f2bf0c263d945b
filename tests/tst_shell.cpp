// Start-up, sign-in and the main window, driven through the real widgets.
#include "support/small_disk.h"
#include "support/test_env.h"

#include "HomePage.h"
#include "MyApp.h"
#include "database/db_helper.h"
#include "database/schema.h"
#include "pages/daily_product_upload.h"
#include "pages/forgot_password_page.h"
#include "pages/invoice_entry_page.h"
#include "pages/invoice_page.h"
#include "pages/login_page.h"
#include "pages/materials_page.h"
#include "pages/product_page.h"
#include "pages/registration_page.h"
#include "pages/setting_page.h"
#include "platform/font_warm_up.h"
#include "platform/settings_store.h"
#include "widgets/icon_font.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/notification_bar.h"
#include "widgets/soft_shadow.h"
#include "widgets/title_bar.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QScrollBar>
#include <QSysInfo>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

namespace {

// Returns the top screen as a LoginPage, or null when another kind of screen is on top, so tests
// use it both to fetch the page and as the check that sign-in is showing.
LoginPage *loginOn(Navigator *window)
{
    return qobject_cast<LoginPage *>(window->top());
}

// Same as loginOn for the main window: null whenever the top screen is not a HomePage, which
// QTRY_VERIFY polls until a deferred switch has happened.
HomePage *homeOn(Navigator *window)
{
    return qobject_cast<HomePage *>(window->top());
}

// keyClicks appends to whatever the fields already hold, so a caller retrying on the same page
// must clear both fields first. Sign-in is triggered by a mouse click on the button, since Enter
// in a field is expected not to sign in.
void typeAndLogin(LoginPage *login, const QString &user, const QString &password)
{
    QTest::keyClicks(login->usernameField()->edit(), user);
    QTest::keyClicks(login->passwordField()->edit(), password);
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
}

// Creates the one account most tests sign in with, through DBHelper::insertUser rather than a raw
// insert; the data rows below call this the hashed-password case.
void addAdmin()
{
    DBHelper::insertUser({{"business_name", "Sunrise"}, {"username", "admin"}, {"password", "pw"}});
}

} // namespace

// Test slots run in declaration order by QtTest; each slot ending in _data supplies the rows for
// the slot of the same name without that suffix, and each test builds its own TestEnv so no state
// carries over.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    void startWithoutSession_showsLogin();
    void olderFile_isPreparedWithProgressBeforeTheWindow();
    void olderFile_cancelledPreparationKeepsItAsItWas();
    void wrongInput_givesItsNotification_data();
    void wrongInput_givesItsNotification();
    void rightLogin_storesNameAndOpensOnMaterials_data();
    void rightLogin_storesNameAndOpensOnMaterials();
    void enterInAField_doesNotSignIn();
    void signInFailure_saysWhyAndKeepsScreen_data();
    void signInFailure_saysWhyAndKeepsScreen();
    void restartWithStoredName_goesStraightToMainWindow();
    void storedNameWithoutAccount_staysOnLoginAndIsRemoved();
    void logout_removesNameAndNextStartStaysOnLogin();
    void logoutWhenStoreFails_keepsMainWindow();
    void unwritableSettings_loginAndLogoutSayWhyAndKeepTheFile_data();
    void unwritableSettings_loginAndLogoutSayWhyAndKeepTheFile();
    void mainWindowWithoutSession_replacesItselfWithLogin();
    void mainWindowWithUnreadableStore_staysUnchanged();
    void railChoice_recreatesOtherScreenAndKeepsSelectedOne();
    void counterName_inTheTitleAndChangedInTheSettings_data();
    void counterName_inTheTitleAndChangedInTheSettings();
    void shortWindow_railScrollsToLogout();
    void invoiceEntry_coversRailAndReturnsToLanding();
    void loginLinks_stackTheirScreens();
    void rightsNotice_opensVendorPage();
    void notifications_oneActionsTextsShowInTurnForFourSecondsEach();
    void notifications_retryReplacesEarlierAttemptsTextAtOnce();
    void iconCodePoints_drawTheLigaturesGlyph();
    void fontWarmUp_settlesGenericFamilyAndAlwaysEnds();
    void softShadow_piecesMatchLayerByLayer_data();
    void softShadow_piecesMatchLayerByLayer();
};

namespace {

// A file as the first version left it: `invoices` bills of one day.
void writeOlderFile(int invoices)
{
    // Builds the file on its own named connection, so DBHelper's connection is neither opened nor
    // disturbed, then marks it as version 1 so the next prepareDatabase sees it as out of date.
    const QString path = DBHelper::databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner block makes the QSqlDatabase handle go out of scope before removeDatabase
        // runs; Qt warns and keeps the connection if a handle is still alive at removal.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        raw.setDatabaseName(path);
        // A failing QVERIFY inside a void helper returns only from the helper; the failure is
        // recorded and the calling test carries on.
        QVERIFY(raw.open());
        DBHelper::_createTables(raw);
        // One explicit transaction around all the inserts, so 5000 rows cost one commit instead of
        // one per row.
        QSqlQuery(raw).exec(QStringLiteral("BEGIN"));
        QSqlQuery insert(raw);
        insert.prepare(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES (?, ?, 1)"));
        for (int i = 0; i < invoices; ++i) {
            insert.addBindValue(QStringLiteral("INV-%1").arg(i));
            // Minutes cycle through 00..59, padded to two digits: i = 75 gives 75 % 60 = 15, so
            // "10:15 AM"; every row has the same day.
            insert.addBindValue(QStringLiteral("05/03/2025 10:%1 AM").arg(i % 60, 2, 10, QLatin1Char('0')));
            QVERIFY(insert.exec());
        }
        QSqlQuery(raw).exec(QStringLiteral("COMMIT"));
        // Written after COMMIT so the version mark lands only on a file whose rows are all in
        // place.
        QSqlQuery(raw).exec(QStringLiteral("PRAGMA user_version = 1"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
}

// Scans every top-level widget for the visible one named "upgradeWait"; null once it is hidden,
// which is how the tests see that the progress window went away.
QWidget *upgradeWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("upgradeWait") && w->isVisible())
            return w;
    return nullptr;
}

int versionOnDisk()
{
    int version = -1;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        raw.setDatabaseName(DBHelper::databasePath());
        if (raw.open()) {
            QSqlQuery q(raw);
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
                version = q.value(0).toInt();
        }
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return version;
}

} // namespace

// 5000 rows make the upgrade long enough for the progress label to be sampled several times. The
// zero-interval timer only fires while prepareDatabase lets the event loop run, so an empty sample
// list means no progress was ever shown.
void TestShell::olderFile_isPreparedWithProgressBeforeTheWindow()
{
    if (TestEnv::onServer())
        QSKIP("a database file of an earlier version, upgraded before the window; a server is upgraded by the first counter that opens it");
    TestEnv env;
    writeOlderFile(5000);
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Keeps one entry per change of text: repeated ticks that see the same label add nothing,
        // so seen is the sequence of distinct progress messages.
        if (QWidget *w = upgradeWindow())
            if (auto *label = w->findChild<QLabel *>(QStringLiteral("upgradeProgress")))
                if (seen.isEmpty() || seen.last() != label->text())
                    seen << label->text();
    });
    watch.start(0);
    QVERIFY(MyApp::prepareDatabase());
    watch.stop();
    // The progress window must be gone by the time prepareDatabase returns true.
    QVERIFY(!upgradeWindow());
    QVERIFY(!seen.isEmpty());
    // Every sampled text must have this exact form with done not above total, for example
    // "Preparing the database: 1200 of 5000 rows".
    static const QRegularExpression form(QStringLiteral("^Preparing the database: (\\d+) of (\\d+) rows$"));
    for (const QString &text : seen) {
        const auto m = form.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QVERIFY(m.captured(1).toLongLong() <= m.captured(2).toLongLong());
    }
    QCOMPARE(versionOnDisk(), DBHelper::schemaVersion);
    // Done before the window opens the file: the usual open finds nothing left to do.
    QVERIFY(!DBHelper::isOpen());
    // selectOne goes through the normal open; zero rows without a day means the preparation filled
    // it for every one of the 5000 invoices.
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoices WHERE day IS NULL"))
                 ->value("n")
                 .toInt(),
             0);
    // A file already up to date shows nothing.
    QVERIFY(MyApp::prepareDatabase());
}

void TestShell::olderFile_cancelledPreparationKeepsItAsItWas()
{
    if (TestEnv::onServer())
        QSKIP("a database file of an earlier version, upgraded before the window; a server is upgraded by the first counter that opens it");
    // Only 50 rows here: the lock below, not the row count, is what keeps the upgrade waiting long
    // enough for the timer to see the window.
    TestEnv env;
    writeOlderFile(50);
    // Another writer's hold on the file keeps the upgrade waiting until Cancel has been pressed;
    // reading whether the file needs it still works.
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(DBHelper::databasePath());
    QVERIFY(holder.open());
    // BEGIN IMMEDIATE takes the write lock at once and keeps it until ROLLBACK, so the upgrade
    // cannot commit before Cancel has been pressed.
    QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
    bool pressed = false;
    QTimer watch;
    // Acts once: pressed stops later ticks from clicking again. Cancel is clicked before the lock
    // is released, so the upgrade is already cancelled when it could next write; releasing first
    // could let it finish.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *w = upgradeWindow();
        if (pressed || !w)
            return;
        QPushButton *cancel = nullptr;
        // Finds Cancel by its accessible name, the same name a screen reader would announce; the
        // last match wins if several share it.
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->accessibleName() == QLatin1String("Cancel"))
                cancel = b;
        // Inside the lambda a failing QVERIFY returns only from the lambda; the failure is still
        // recorded for the test.
        QVERIFY(cancel);
        // By keyboard, as an operator would: the button has the focus.
        QVERIFY(cancel->hasFocus() || !w->isActiveWindow());
        cancel->click();
        pressed = true;
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
    });
    watch.start(0);
    // false tells the caller the operator cancelled and the window should not open.
    QVERIFY(!MyApp::prepareDatabase());
    watch.stop();
    QVERIFY(pressed);
    holder.close();
    // Assigning an empty handle drops the last reference before removeDatabase, for the same
    // reason as the helper's inner block.
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // Still at 1: a cancelled preparation leaves the version mark, and so the rows, as the older
    // file had them.
    QCOMPARE(versionOnDisk(), 1);
    // The next start does it.
    QVERIFY(MyApp::prepareDatabase());
    QCOMPARE(versionOnDisk(), DBHelper::schemaVersion);
}

void TestShell::startWithoutSession_showsLogin()
{
    TestEnv env;
    // startApp with no stored name must land on sign-in as the only screen.
    Navigator *window = env.startApp();
    QVERIFY(loginOn(window));
    QCOMPARE(window->depth(), 1);
    // Start-up itself touches no database.
    QVERIFY(!QFileInfo::exists(env.databasePath()));
    QCOMPARE(loginOn(window)->passwordField()->edit()->echoMode(), QLineEdit::Password);
}

void TestShell::wrongInput_givesItsNotification_data()
{
    // Checks run in order: blank fields first (a value of only spaces counts as empty), then the
    // name matched exactly and case-sensitively with inner spaces kept, then the password, also
    // case-sensitive. That order is why "right name, blank password" gets the empty message and
    // not "Incorrect password".
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("both empty") << ""
                                << ""
                                << "Username and Password cannot be empty";
    QTest::newRow("right name, blank password") << "admin"
                                                << "   "
                                                << "Username and Password cannot be empty";
    QTest::newRow("blank name") << "  "
                                << "pw"
                                << "Username and Password cannot be empty";
    QTest::newRow("case differs") << "Admin"
                                  << "pw"
                                  << "Username does not exist";
    QTest::newRow("inner blank") << "ad min"
                                 << "pw"
                                 << "Username does not exist";
    QTest::newRow("wrong password") << "admin"
                                    << "PW"
                                    << "Incorrect password";
}

void TestShell::wrongInput_givesItsNotification()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TestEnv env;
    addAdmin();
    Navigator *window = env.startApp();
    LoginPage *login = loginOn(window);
    typeAndLogin(login, user, password);

    // Exactly one notification: a refused attempt raises only its own message.
    QCOMPARE(TestEnv::notifications(window), QStringList{message});
    QCOMPARE(window->top(), login);
    // A refused attempt stores no session name.
    QVERIFY(!env.storedSession());
    // Neither field is cleared.
    QCOMPARE(login->usernameField()->text(), user);
    QCOMPARE(login->passwordField()->text(), password);
}

void TestShell::rightLogin_storesNameAndOpensOnMaterials_data()
{
    // An empty storedPassword means the account is made through addAdmin; otherwise the given text
    // is written as the password column.
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<QString>("typedUser");
    QTest::addColumn<QString>("typedPassword");
    QTest::newRow("hashed password") << ""
                                     << "admin"
                                     << "pw";
    // Spaces around both typed values are stripped before the lookup, so "  admin " with " pw  "
    // signs in as admin.
    QTest::newRow("blanks around both are removed") << ""
                                                    << "  admin "
                                                    << " pw  ";
    QTest::newRow("legacy plain-text password") << "old-plain"
                                                << "admin"
                                                << "old-plain";
}

void TestShell::rightLogin_storesNameAndOpensOnMaterials()
{
    QFETCH(QString, storedPassword);
    QFETCH(QString, typedUser);
    QFETCH(QString, typedPassword);
    TestEnv env;
    if (storedPassword.isEmpty())
        addAdmin();
    else
        DBHelper::insertInto("users", {{"username", "admin"}, {"password", storedPassword}});
    Navigator *window = env.startApp();
    typeAndLogin(loginOn(window), typedUser, typedPassword);

    // QTRY because the switch to the main window can come after the click returns.
    QTRY_VERIFY(homeOn(window));
    // Depth 1: sign-in is replaced by the main window, not stacked under it, so Back cannot return
    // to it.
    QCOMPARE(window->depth(), 1);
    QCOMPARE(env.storedSession().value_or(QString()), QStringLiteral("admin"));
    // The first rail entry, Materials, is selected after every sign-in.
    QCOMPARE(homeOn(window)->selectedIndex(), 0);
    QVERIFY(qobject_cast<MaterialsPage *>(homeOn(window)->currentScreen()));
    QVERIFY(TestEnv::notifications(window).isEmpty());
}

void TestShell::signInFailure_saysWhyAndKeepsScreen_data()
{
    QTest::addColumn<bool>("storeFails");
    QTest::newRow("session cannot be stored") << true;
    QTest::newRow("database fails") << false;
}

void TestShell::signInFailure_saysWhyAndKeepsScreen()
{
    QFETCH(bool, storeFails);
    TestEnv env;
    addAdmin();
    Navigator *window = env.startApp();
    LoginPage *login = loginOn(window);
    // Two ways to make the same correct sign-in fail: the settings store refuses to write the
    // session name, or the users table is renamed so the lookup query errors.
    if (storeFails)
        SettingsStore::setFailWritesForTesting(true);
    else
        DBHelper::exec(QStringLiteral("ALTER TABLE users RENAME TO users_away"));
    typeAndLogin(login, QStringLiteral("admin"), QStringLiteral("pw"));

    QCOMPARE(loginOn(window), login);
    QCOMPARE(window->depth(), 1);
    // A database failure is said in the database's words, a settings store that refuses in its own.
    if (storeFails) {
        QCOMPARE(TestEnv::notifications(window),
                 QStringList{QStringLiteral("Failed: The settings could not be saved: the disk is full")});
    } else {
        // The database text depends on the backend: the server's wording mentions the relation,
        // SQLite's starts with "no such table". Either way only one notification appears.
        QCOMPARE(TestEnv::notifications(window).size(), 1);
        const QString said = TestEnv::notifications(window).first();
        QVERIFY2(TestEnv::onServer() ? said.contains(QStringLiteral("relation \"users\" does not exist"))
                                     : said.startsWith(QStringLiteral("no such table: users")),
                 qPrintable(said));
    }
    // What was typed is left in both fields, so the operator can retry with one click.
    QCOMPARE(login->usernameField()->text(), QStringLiteral("admin"));
    QCOMPARE(login->passwordField()->text(), QStringLiteral("pw"));
    // Writes are allowed again before the retry; the stored-session check just after confirms the
    // failed attempt left nothing behind.
    SettingsStore::setFailWritesForTesting(false);
    QVERIFY(!env.storedSession());

    // The operator presses "Login" again once the cause is gone.
    if (!storeFails)
        DBHelper::exec(QStringLiteral("ALTER TABLE users_away RENAME TO users"));
    // The retry clicks without retyping, relying on the fields having kept their text.
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_VERIFY(homeOn(window));
    QCOMPARE(env.storedSession().value_or(QString()), QStringLiteral("admin"));
}

void TestShell::enterInAField_doesNotSignIn()
{
    TestEnv env;
    addAdmin();
    Navigator *window = env.startApp();
    LoginPage *login = loginOn(window);
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("admin"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("pw"));
    // Return in the password field and keypad Enter in the name field are both tried;
    // processEvents lets anything they queued run before the check.
    QTest::keyClick(login->passwordField()->edit(), Qt::Key_Return);
    QTest::keyClick(login->usernameField()->edit(), Qt::Key_Enter);
    QCoreApplication::processEvents();
    QCOMPARE(window->top(), login);
    QVERIFY(!env.storedSession());
}

void TestShell::restartWithStoredName_goesStraightToMainWindow()
{
    TestEnv env;
    addAdmin();
    {
        Navigator *first = env.startApp();
        typeAndLogin(loginOn(first), QStringLiteral("admin"), QStringLiteral("pw"));
        QTRY_VERIFY(homeOn(first));
        first->close();
    }
    // Drops DBHelper's open connection so the second start must open the file again, as a fresh
    // process would.
    DBHelper::closeForTesting(); // as a new process would find it
    Navigator *second = env.startApp();
    // With the name stored by the first sign-in, the second start goes to the main window without
    // showing sign-in in between (depth stays 1).
    QTRY_VERIFY(homeOn(second));
    QCOMPARE(second->depth(), 1);
}

void TestShell::storedNameWithoutAccount_staysOnLoginAndIsRemoved()
{
    TestEnv env;
    addAdmin();
    // "ghost" has no row in users, so the stored name cannot be signed in.
    env.storeSession(QStringLiteral("ghost"));
    Navigator *window = env.startApp();
    // The name is removed after start-up has looked it up, hence the wait.
    QTRY_VERIFY(!env.storedSession());
    QVERIFY(loginOn(window));
    QTRY_VERIFY(loginOn(window)->loginButton());
}

void TestShell::logout_removesNameAndNextStartStaysOnLogin()
{
    TestEnv env;
    addAdmin();
    env.storeSession(QStringLiteral("admin"));
    Navigator *window = env.startApp();
    QTRY_VERIFY(homeOn(window));
    // Logout is one of the rail buttons, at HomePage::kLogoutIndex.
    QTest::mouseClick(homeOn(window)->railButton(HomePage::kLogoutIndex), Qt::LeftButton);
    QTRY_VERIFY(loginOn(window));
    QCOMPARE(window->depth(), 1);
    QVERIFY(!env.storedSession());

    Navigator *restarted = env.startApp();
    // Gives any deferred switch to the main window time to happen; with the name removed none
    // should, and sign-in stays.
    QTest::qWait(50);
    QVERIFY(loginOn(restarted));
}

void TestShell::logoutWhenStoreFails_keepsMainWindow()
{
    TestEnv env;
    addAdmin();
    env.storeSession(QStringLiteral("admin"));
    Navigator *window = env.startApp();
    QTRY_VERIFY(homeOn(window));
    SettingsStore::setFailWritesForTesting(true);
    // choose is the same path a rail click takes, called directly.
    homeOn(window)->choose(HomePage::kLogoutIndex);
    // Gives a deferred switch to sign-in the chance to happen; with the write refused it must not.
    QTest::qWait(50);
    QVERIFY(homeOn(window));
    QCOMPARE(TestEnv::notifications(window),
             QStringList{QStringLiteral("Failed: The settings could not be saved: the disk is full")});
    SettingsStore::setFailWritesForTesting(false);
    // Checked after writes are allowed again; the name from before the failed logout is still
    // stored.
    QVERIFY(env.storedSession());
}

void TestShell::unwritableSettings_loginAndLogoutSayWhyAndKeepTheFile_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("settings on a full disk") << "full disk";
    QTest::newRow("write failing half-way") << "half-way";
    QTest::newRow("settings file made read-only") << "read-only";
}

// Three ways the settings file can refuse a write; each must leave the file byte-for-byte as it
// was, leave no other file next to it, and report why.
void TestShell::unwritableSettings_loginAndLogoutSayWhyAndKeepTheFile()
{
    QFETCH(QString, cause);
    TestEnv env;
    std::unique_ptr<SmallDisk> disk;
    QString folder = env.home() + QStringLiteral("/config");
    if (cause == QLatin1String("full disk")) {
        disk = std::make_unique<SmallDisk>(env.home() + QStringLiteral("/small"));
        // SmallDisk mounts a small file system in the test home; without root it is invalid and
        // the full-disk row is skipped.
        if (!disk->valid())
            QSKIP("mounting a small file system needs root");
        folder = disk->path();
    }
    const QString file = folder + QStringLiteral("/settings.ini");
    // Points the settings store at a file in the chosen folder, so the full-disk row writes onto
    // the small file system.
    SettingsStore::useFile(file);
    addAdmin();
    // An unrelated key is written first so the end of the test can check that the failed and
    // successful rewrites did not drop it.
    QVERIFY(SettingsStore::setValue(QStringLiteral("vendor/notice"), QStringLiteral("© Sunrise")));
    env.storeSession(QStringLiteral("admin"));
    // Turns the chosen cause on or off: fill or free the small disk, the store's test hook for a
    // write that fails part-way, or owner-only read permission on the file.
    const auto refuseWrites = [&](bool refuse) {
        if (cause == QLatin1String("full disk")) {
            if (refuse)
                QVERIFY(disk->fill());
            else
                disk->free();
        } else if (cause == QLatin1String("half-way")) {
            SettingsStore::setFailWritesForTesting(refuse);
        } else {
            QFile::setPermissions(file, refuse ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
        }
    };
    // The read-only message names the file with the platform's separators, so on Windows the path
    // shows backslashes; the other two causes are both reported as a full disk.
    const QString why =
        cause == QLatin1String("read-only")
            ? QStringLiteral("the file ") + QDir::toNativeSeparators(file) + QStringLiteral(" is read-only")
            : QStringLiteral("the disk is full");
    const QString said = QStringLiteral("Failed: The settings could not be saved: ") + why;
    // An unreadable or missing file reads as an empty array, so two such reads compare equal.
    const auto fileBytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Only the settings file (and the disk's filler) stay in its folder: nothing half-written.
    const auto othersInFolder = [&folder] {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("settings.ini"));
        names.removeAll(QStringLiteral("filler"));
        return names;
    };

    Navigator *window = env.startApp();
    QTRY_VERIFY(homeOn(window));
    // "Logout": the name stays stored and the window stays, saying why.
    const QByteArray signedIn = fileBytes();
    refuseWrites(true);
    QTest::mouseClick(homeOn(window)->railButton(HomePage::kLogoutIndex), Qt::LeftButton);
    // Checked straight after the click: the refusal is reported before the click returns, not on a
    // later turn of the event loop.
    QCOMPARE(TestEnv::notifications(window), QStringList{said});
    QCoreApplication::processEvents();
    QVERIFY(homeOn(window));
    QCOMPARE(fileBytes(), signedIn);
    QCOMPARE(othersInFolder(), QStringList());
    refuseWrites(false);
    QTest::mouseClick(homeOn(window)->railButton(HomePage::kLogoutIndex), Qt::LeftButton);
    QTRY_VERIFY(loginOn(window));

    // "Login": the screen stays with what was typed, saying why; the file is as it was.
    const QByteArray signedOut = fileBytes();
    // The signed-out file must no longer contain the account name.
    QVERIFY(!signedOut.contains("admin"));
    refuseWrites(true);
    typeAndLogin(loginOn(window), QStringLiteral("admin"), QStringLiteral("pw"));
    // last(), since the list may still hold the earlier logout message.
    QCOMPARE(TestEnv::notifications(window).last(), said);
    QCoreApplication::processEvents();
    QVERIFY(loginOn(window));
    QCOMPARE(loginOn(window)->usernameField()->text(), QStringLiteral("admin"));
    QCOMPARE(fileBytes(), signedOut);
    QCOMPARE(othersInFolder(), QStringList());
    refuseWrites(false);
    QTest::mouseClick(loginOn(window)->loginButton(), Qt::LeftButton);
    QTRY_VERIFY(homeOn(window));
    QCOMPARE(env.storedSession().value_or(QString()), QStringLiteral("admin"));
    // The unrelated key written at the start survives both failed writes and both successful
    // rewrites.
    QCOMPARE(SettingsStore::value(QStringLiteral("vendor/notice")).value_or(QString()), QStringLiteral("© Sunrise"));
}

void TestShell::mainWindowWithoutSession_replacesItselfWithLogin()
{
    TestEnv env;
    // A main window opened with no stored name replaces itself with sign-in once shown, so the
    // main window never stays up without a session.
    auto *home = new HomePage;
    Navigator *window = env.window(home);
    QTRY_VERIFY(loginOn(window));
    QCOMPARE(window->depth(), 1);
}

void TestShell::mainWindowWithUnreadableStore_staysUnchanged()
{
    TestEnv env;
    env.storeSession(QStringLiteral("admin"));
    // Reads fail rather than return nothing: an unreadable store must not be taken as "no
    // session", so the main window stays.
    SettingsStore::setFailReadsForTesting(true);
    auto *home = new HomePage;
    Navigator *window = env.window(home);
    QTest::qWait(50);
    QCOMPARE(window->top(), home);
}

void TestShell::counterName_inTheTitleAndChangedInTheSettings_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("stored");
    // With an empty host name the fallback title is "Counter", the same fallback the emptied-field
    // row expects.
    const QString host = QSysInfo::machineHostName().trimmed();
    const QString computer = host.isEmpty() ? QStringLiteral("Counter") : host;
    // stored is a null QVariant where the key should be removed instead of saved as an empty
    // string; the write-failure row keeps the previous name "Counter 2" both shown and stored.
    QTest::newRow("a new name") << "Till 3" << false << "Till 3" << QVariant(QStringLiteral("Till 3"));
    QTest::newRow("blanks around it") << "  Till 3 " << false << "Till 3" << QVariant(QStringLiteral("Till 3"));
    QTest::newRow("emptied: the computer's name") << "" << false << computer << QVariant();
    QTest::newRow("settings that cannot be written keep the old name")
        << "Till 3" << true << "Counter 2" << QVariant(QStringLiteral("Counter 2"));
}

void TestShell::counterName_inTheTitleAndChangedInTheSettings()
{
    QFETCH(QString, typed);
    QFETCH(bool, writeFails);
    QFETCH(QString, shown);
    QFETCH(QVariant, stored);
    TestEnv env;
    addAdmin();
    env.storeSession(QStringLiteral("admin"));
    QVERIFY(SettingsStore::setValue(QStringLiteral("counter/name"), QStringLiteral("Counter 2")));
    Navigator *window = env.startApp();
    QTRY_VERIFY(homeOn(window));
    // The title is the fixed program name, an em dash, then the counter name.
    QCOMPARE(window->windowTitle(), QStringLiteral("Bresnova Canteen — Counter 2"));

    int settings = -1;
    // Finds the Settings entry by its label, so the test does not depend on where it sits in the
    // rail; the last match wins.
    for (int i = 0; i < HomePage::entries().size(); ++i) {
        if (HomePage::entries()[i].label == QLatin1String("Settings"))
            settings = i;
    }
    QTest::mouseClick(homeOn(window)->railButton(settings), Qt::LeftButton);
    SettingsPage *page = nullptr;
    // Waits until the current screen is the settings page and it has finished loading, since the
    // field is filled once loading is done.
    QTRY_VERIFY((page = qobject_cast<SettingsPage *>(homeOn(window)->currentScreen())) && !page->isLoading());
    QLineEdit *field = page->counterNameField();
    QCOMPARE(field->text(), QStringLiteral("Counter 2"));
    // The field must also be reachable under its accessible name, "Counter name".
    QCOMPARE(namedChild<QLineEdit>(page, QStringLiteral("Counter name")), field);

    field->clear();
    QTest::keyClicks(field, typed);
    // Writes fail only around the Save click; the scope guard also turns the hook off if the test
    // leaves early.
    SettingsStore::setFailWritesForTesting(writeFails);
    const auto restore = qScopeGuard([] { SettingsStore::setFailWritesForTesting(false); });
    QTest::mouseClick(namedChild<QPushButton>(page, QStringLiteral("Save counter name")), Qt::LeftButton);
    SettingsStore::setFailWritesForTesting(false);

    QCOMPARE(window->windowTitle(), QStringLiteral("Bresnova Canteen — ") + shown);
    // value_or("") alone cannot tell a removed key from a stored empty string; the has_value check
    // beside it does. For the emptied row the key must be absent, not empty.
    QCOMPARE(SettingsStore::value(QStringLiteral("counter/name")).value_or(QString()), stored.toString());
    QCOMPARE(SettingsStore::value(QStringLiteral("counter/name")).has_value(), !stored.isNull());
    const QStringList notes = TestEnv::notifications(window);
    // value() with an out-of-range index gives an empty string instead of asserting, so an empty
    // notification list fails the checks below instead of crashing.
    const QString said = notes.value(notes.size() - 1);
    if (writeFails) {
        QVERIFY2(said.startsWith(QLatin1String("Failed: ")), qPrintable(said));
        QCOMPARE(field->text(), typed); // kept for another try
    } else {
        QCOMPARE(said, QStringLiteral("Counter name saved"));
        // After a successful save the field shows the trimmed name: "  Till 3 " becomes "Till 3",
        // and an emptied field shows the computer's name.
        QCOMPARE(field->text(), shown);
    }
    // The next start names the counter as saved.
    QCOMPARE(env.startApp()->windowTitle(), QStringLiteral("Bresnova Canteen — ") + shown);
}

void TestShell::railChoice_recreatesOtherScreenAndKeepsSelectedOne()
{
    TestEnv env;
    addAdmin();
    env.storeSession(QStringLiteral("admin"));
    Navigator *window = env.window(new HomePage);
    HomePage *home = homeOn(window);

    // Rail entry 5 shows a ProductPage and entry 6 a DailyProductUpload; QPointer turns null when
    // the widget it tracks is deleted.
    QTest::mouseClick(home->railButton(5), Qt::LeftButton);
    QPointer<QWidget> product = home->currentScreen();
    QVERIFY(qobject_cast<ProductPage *>(product));
    QCOMPARE(home->selectedIndex(), 5);
    // Selection is exposed as a "selected" widget property, and only the chosen button has it set.
    QVERIFY(home->railButton(5)->property("selected").toBool());
    QVERIFY(!home->railButton(0)->property("selected").toBool());

    // Clicking the selected entry again keeps the same screen object, not a rebuilt one.
    QTest::mouseClick(home->railButton(5), Qt::LeftButton);
    QCOMPARE(home->currentScreen(), product.data());
    QVERIFY(home->railButton(5)->property("selected").toBool());

    // Choosing the selected entry again keeps the screen with what was typed on it.
    QTest::mouseClick(home->railButton(6), Qt::LeftButton);
    auto *daily = qobject_cast<DailyProductUpload *>(home->currentScreen());
    QVERIFY(daily);
    QTest::keyClicks(daily->quantityField()->edit(), QStringLiteral("2.5"));
    QTest::mouseClick(home->railButton(6), Qt::LeftButton);
    QCOMPARE(home->currentScreen(), daily);
    QCOMPARE(daily->quantityField()->text(), QStringLiteral("2.5"));

    // Returning to an entry after choosing another builds a new screen.
    QTest::mouseClick(home->railButton(5), Qt::LeftButton);
    QVERIFY(home->currentScreen() != product.data());
    // QTRY because the discarded screen may be deleted on a later turn of the event loop rather
    // than at once.
    QTRY_VERIFY(product.isNull()); // the screen shown before is discarded
}

void TestShell::shortWindow_railScrollsToLogout()
{
    TestEnv env;
    addAdmin();
    env.storeSession(QStringLiteral("admin"));
    Navigator *window = env.window(new HomePage);
    // 480 pixels is too short for the whole rail, so it gets a scroll range and Logout starts
    // scrolled out of view.
    window->resize(1000, 480);
    HomePage *home = homeOn(window);
    QTRY_VERIFY(home->rail()->verticalScrollBar()->maximum() > 0);

    QAbstractButton *logout = home->railButton(HomePage::kLogoutIndex);
    // An empty visible region means the button is fully clipped by the rail's viewport, so a click
    // could not reach it yet.
    QVERIFY(logout->visibleRegion().isEmpty());
    home->rail()->ensureWidgetVisible(logout);
    QTRY_VERIFY(!logout->visibleRegion().isEmpty());
    QTest::mouseClick(logout, Qt::LeftButton);
    QTRY_VERIFY(loginOn(window));
}

void TestShell::invoiceEntry_coversRailAndReturnsToLanding()
{
    TestEnv env;
    addAdmin();
    env.storeSession(QStringLiteral("admin"));
    Navigator *window = env.window(new HomePage);
    HomePage *home = homeOn(window);
    // Entry 7 shows the invoice landing screen.
    home->choose(7);
    auto *landing = qobject_cast<InvoicePage *>(home->currentScreen());
    QVERIFY(landing);

    // Focus only lands inside the active window, so the window is activated before checking where
    // the keyboard goes.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(landing->entryButton(), Qt::LeftButton);
    // Invoice entry is pushed on top of the main window rather than shown inside the rail, hence
    // depth 2 and a hidden HomePage.
    auto *entry = qobject_cast<InvoiceEntryPage *>(window->top());
    QVERIFY(entry);
    // Ready to type the first product: the keyboard is in "Product" from the start.
    QTRY_COMPARE(QApplication::focusWidget(), entry->productInput());
    QCOMPARE(window->depth(), 2);
    QVERIFY(!home->isVisible()); // the rail is covered

    auto *bar = entry->findChild<TitleBar *>();
    QVERIFY(bar && bar->backButton());
    // The title bar's Back pops the entry screen and the main window returns with the landing
    // screen and entry 7 still selected.
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    QCOMPARE(window->top(), home);
    QVERIFY(home->isVisible());
    QCOMPARE(home->currentScreen(), landing);
    QCOMPARE(home->selectedIndex(), 7);
}

void TestShell::loginLinks_stackTheirScreens()
{
    TestEnv env;
    Navigator *window = env.startApp();
    LoginPage *login = loginOn(window);
    // Typed text is used to show that sign-in is kept, not rebuilt, while another screen is
    // stacked on it.
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("typed"));

    QTest::mouseClick(login->registerButton(), Qt::LeftButton);
    QVERIFY(qobject_cast<RegistrationPage *>(window->top()));
    // Closing the registration screen pops it and leaves sign-in, with its typed name, on top.
    window->close(window->top());
    QCOMPARE(window->top(), login);
    QCOMPARE(login->usernameField()->text(), QStringLiteral("typed"));

    QTest::mouseClick(login->forgotButton(), Qt::LeftButton);
    QVERIFY(qobject_cast<ForgotPasswordPage *>(window->top()));
    QCOMPARE(window->depth(), 2);
}

void TestShell::rightsNotice_opensVendorPage()
{
    TestEnv env;
    SettingsStore::setValue(QStringLiteral("vendor/url"), QStringLiteral("https://example.org/canteen"));
    Navigator *window = env.startApp();
    // The link's own target is ignored: whatever href arrives, the address comes from the
    // vendor/url setting. env.opened records each address handed to the system.
    emit loginOn(window)->rightsNotice()->linkActivated(QStringLiteral("#"));
    QCOMPARE(env.opened(), QList<QString>{QStringLiteral("https://example.org/canteen")});

    // Something that is not a web address is never handed to the system.
    SettingsStore::setValue(QStringLiteral("vendor/url"), QStringLiteral("file:///etc/passwd"));
    emit loginOn(window)->rightsNotice()->linkActivated(QStringLiteral("#"));
    // Still one: the file address was refused and nothing new was recorded.
    QCOMPARE(env.opened().size(), 1);
}

void TestShell::notifications_oneActionsTextsShowInTurnForFourSecondsEach()
{
    TestEnv env;
    // A plain QWidget is enough here: only the window's notification bar is exercised.
    Navigator *window = env.window(new QWidget);
    NotificationBar *bar = window->notifications();
    QElapsedTimer clock;
    clock.start();
    // Raised together by one action (one turn of the event loop), as a submit that refuses
    // several lines raises one text for each.
    notify(window->top(), QStringLiteral("first"));
    notify(window->top(), QStringLiteral("second"));
    QVERIFY(bar->isVisible());
    // The bar shows the first text at once and gives the same text to screen readers as its
    // accessible name.
    QCOMPARE(bar->text(), QStringLiteral("first"));
    QCOMPARE(bar->accessibleName(), QStringLiteral("first"));

    // The second waits until the first has had its four seconds.
    QTRY_COMPARE_WITH_TIMEOUT(bar->text(), QStringLiteral("second"), 6000);
    QVERIFY(clock.elapsed() >= NotificationBar::kShowMs);
    QCOMPARE(bar->accessibleName(), QStringLiteral("second"));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 6000);
    // history keeps every text shown, in order.
    QCOMPARE(bar->history(), (QStringList{"first", "second"}));
}

void TestShell::notifications_retryReplacesEarlierAttemptsTextAtOnce()
{
    TestEnv env;
    addAdmin();
    Navigator *window = env.startApp();
    LoginPage *login = loginOn(window);
    NotificationBar *bar = window->notifications();
    // A wrong password shows "Incorrect password" at once.
    typeAndLogin(login, QStringLiteral("admin"), QStringLiteral("wrong"));
    QCOMPARE(bar->text(), QStringLiteral("Incorrect password"));

    // A quick retry: the operator's next action comes through the event loop, a moment later.
    QTest::qWait(300);
    login->usernameField()->edit()->clear();
    login->passwordField()->edit()->clear();
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the retry so the four-second check below is measured from the new
    // text.
    typeAndLogin(login, QStringLiteral("nobody"), QStringLiteral("pw"));
    // What this attempt says shows at once, and is what a screen reader is given.
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("Username does not exist"));
    QCOMPARE(bar->accessibleName(), QStringLiteral("Username does not exist"));

    // It has its own four seconds, and the earlier text never comes back after it.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 6000);
    // The retry's text gets its full showing time, not what was left of the first attempt's.
    QVERIFY(clock.elapsed() >= NotificationBar::kShowMs);
    // A short wait after hiding: had the first attempt's text been queued behind the retry, it
    // would show again here.
    QTest::qWait(200);
    QVERIFY(!bar->isVisible());
}

// Icons are drawn by code point to skip shaping at start-up; each code point must be the very
// glyph the font's ligature gives for the name, and every rail icon must take that route.
void TestShell::iconCodePoints_drawTheLigaturesGlyph()
{
    // QRawFont gives direct glyph lookups for the same font the icons use, at 24 pixels.
    const QFont font = IconFont::font(24);
    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY(raw.isValid());
    // Every icon named by a rail entry must be one IconFont knows a code point for.
    QStringList names = IconFont::knownNames();
    for (const HomePage::Entry &entry : HomePage::entries())
        QVERIFY2(names.contains(entry.icon), qPrintable(entry.icon));
    // An unknown name has no code point, and glyphText falls back to the name itself, so it would
    // be drawn as ordinary text and shaped.
    QVERIFY(!IconFont::codePoint(u"no_such_icon"));
    QCOMPARE(IconFont::glyphText(QStringLiteral("no_such_icon")), QStringLiteral("no_such_icon"));
    for (const QString &name : std::as_const(names)) {
        // Laying out the name as text lets shaping apply the ligature; it must come out as one run
        // with exactly one glyph.
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY2(runs.size() == 1 && runs.first().glyphIndexes().size() == 1, qPrintable(name));
        // The code point from glyphText must map straight to that same glyph index without
        // shaping.
        const QList<quint32> direct = raw.glyphIndexesForString(IconFont::glyphText(name));
        QVERIFY2(direct.size() == 1, qPrintable(name));
        QVERIFY2(direct.first() == runs.first().glyphIndexes().first(), qPrintable(name));

        // And the picture is the one the font's text drawing gives, in the same place.
        for (const int size : {20, 24}) {
            QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            {
                QPainter p(&expected);
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setPen(Qt::black);
                p.setFont(IconFont::font(size));
                p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
            }
            const QImage drawn = IconFont::icon(name, Qt::black, size).pixmap(size, size).toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(drawn.size(), expected.size());
            int worst = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    worst = qMax(worst, qAbs(qAlpha(drawn.pixel(x, y)) - qAlpha(expected.pixel(x, y))));
            QVERIFY2(worst == 0, qPrintable(name + QStringLiteral(" differs by ") + QString::number(worst)));
        }
    }
}

void TestShell::fontWarmUp_settlesGenericFamilyAndAlwaysEnds()
{
    // Never told to list (the program ended before its window system was up): its thread must
    // still end, or the program would hang on the way out.
    { FontWarmUp unused; }

    // The application font is global to the test process, so it is restored at the end to keep
    // later tests unaffected.
    const QFont saved = QApplication::font();
    // The generic name is replaced by the family Qt would have drawn it with: the same face.
    QFont generic = saved;
    generic.setFamilies({QStringLiteral("Sans Serif")});
    QApplication::setFont(generic);
    // QFontInfo gives the family the generic name actually resolves to; this is the face the
    // warm-up must set in its place.
    const QString face = QFontInfo(generic).family();
    {
        FontWarmUp fonts;
        { const FontWarmUp::Listing list(fonts); }
        QCOMPARE(QApplication::font().families().value(0), face);
        QCOMPARE(QFontInfo(QApplication::font()).family(), face);
        // Only the family changes; the point size stays as it was.
        QCOMPARE(QApplication::font().pointSizeF(), generic.pointSizeF());
        QVERIFY(QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Materials")) > 0);
    }
    // A family the desktop chose is left as it is.
    QFont chosen = saved;
    // A named family is kept as given, not replaced with what it resolves to.
    chosen.setFamilies({QStringLiteral("Serif")});
    QApplication::setFont(chosen);
    {
        FontWarmUp fonts;
        { const FontWarmUp::Listing list(fonts); }
        QCOMPARE(QApplication::font().families(), QStringList{QStringLiteral("Serif")});
    }
    QApplication::setFont(saved);
}

void TestShell::softShadow_piecesMatchLayerByLayer_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<int>("spread");
    QTest::addColumn<qreal>("dropY");
    QTest::addColumn<qreal>("dpr");
    // Off by more than a step is a misplaced piece; a card that cannot be sliced is drawn layer by
    // layer on the 8-bit image, which rounds at every layer.
    QTest::addColumn<int>("tolerance");
    // The looks the program uses (cards, the sign-in card, the invoice card, the suggestion list),
    // a high-density screen, a card too small to slice and one off the pixel grid.
    QTest::newRow("card") << QRectF(40, 30, 300, 180) << 12.0 << 10 << 3.0 << 1.0 << 1;
    QTest::newRow("sign-in card") << QRectF(60, 50, 420, 389) << 16.0 << 18 << 6.0 << 1.0 << 1;
    QTest::newRow("invoice card") << QRectF(30, 30, 250, 300) << 10.0 << 8 << 2.0 << 1.0 << 1;
    QTest::newRow("suggestions") << QRectF(20, 20, 200, 90) << 4.0 << 10 << 3.0 << 1.0 << 1;
    QTest::newRow("double density") << QRectF(40, 30, 300, 180) << 12.0 << 10 << 3.0 << 2.0 << 1;
    QTest::newRow("too small to slice") << QRectF(40, 40, 20, 20) << 12.0 << 10 << 3.0 << 1.0 << 4;
    QTest::newRow("off the pixel grid") << QRectF(40.5, 30.25, 300, 180) << 12.0 << 10 << 2.5 << 1.0 << 4;
}

void TestShell::softShadow_piecesMatchLayerByLayer()
{
    QFETCH(QRectF, rect);
    QFETCH(qreal, radius);
    QFETCH(int, spread);
    QFETCH(qreal, dropY);
    QFETCH(qreal, dpr);
    QFETCH(int, tolerance);
    const QColor colour(0, 0, 0, 50);
    // The reference is laid down layer by layer at 16 bits a channel, so that it carries no
    // rounding of its own: what is left of a difference is where the pieces went.
    const auto draw = [&](bool layers) {
        // Both images have the same logical size, so at dpr 2 they hold 1120 by 1000 pixels; the
        // opaque background keeps every pixel opaque, so comparing premultiplied colour channels
        // compares what is seen.
        QImage image(QSize(560, 500) * dpr, layers ? QImage::Format_RGBA64_Premultiplied
                                                   : QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(QColor(0x0D, 0x3B, 0x4F));
        QPainter p(&image);
        if (layers)
            paintSoftShadowLayers(p, rect, radius, spread, colour, dropY);
        else
            paintSoftShadow(p, rect, radius, spread, colour, dropY);
        p.end();
        // Both drawings end in the same 8-bit format so their scan lines can be compared pixel by
        // pixel.
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // Twice: the second drawing comes from the kept pieces.
    for (int pass = 0; pass < 2; ++pass) {
        const QImage sliced = draw(false);
        const QImage reference = draw(true);
        int worst = 0;
        for (int y = 0; y < reference.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(sliced.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
            for (int x = 0; x < reference.width(); ++x) {
                // Worst difference over the three colour channels; alpha is left out because every
                // pixel is opaque.
                worst = std::max({worst, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                  std::abs(qBlue(a[x]) - qBlue(b[x]))});
            }
        }
        QVERIFY2(worst <= tolerance,
                 qPrintable(QStringLiteral("pass %1: a channel differs by %2").arg(pass).arg(worst)));
    }
}

CANTEEN_TEST_MAIN(TestShell)
#include "tst_shell.moc"
