// Choosing where the figures are kept in the settings screen's "Database" section (this PC's
// file or a shared server), the password file the server's password goes to, "Test connection",
// and the "Backups" section when the figures are on a server.
#include "support/test_env.h"

#include "HomePage.h"
#include "MyApp.h"
#include "database/backup.h"
#include "database/db_error.h"
#include "database/engine.h"
#include "database/db_helper.h"
#include "database/password_file.h"
#include "database/schema.h"
#include "database/server_check.h"
#include "database/server_dump.h"
#include "pages/setting_page.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

// Registers the enum with Qt's meta-type system so it can be a column type in QTest::addColumn and
// be read back with QFETCH in the classification test.
Q_DECLARE_METATYPE(ServerCheck::Problem)

namespace {

// The server fields' labels, in the order every "typed" list follows: typed[i] goes into the field
// labelled kFieldLabels[i], from the host at index 0 to the password at index 4.
const QStringList kFieldLabels = {QStringLiteral("Host"), QStringLiteral("Port"), QStringLiteral("Database name"),
                                  QStringLiteral("User"), QStringLiteral("Password")};

// Returns the file's text decoded as UTF-8, or an empty string when the file can't be opened, so a
// missing file compares equal to an empty one.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Replaces the file's whole contents, then sets its permission bits exactly. A QVERIFY inside a
// void helper only returns from the helper, so a failure here is recorded but the calling test
// goes on.
void writeFile(const QString &path, const QString &text, QFile::Permissions permissions)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    QVERIFY(QFile::setPermissions(path, permissions));
}

// Read and write for the owner only. Qt's User flags stand for the current user and are set
// alongside the Owner ones.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// Keeps only the group and other bits of the file's permissions. An empty result means no one but
// the owner can read, write or run the file, which is what the password file and the dumps are
// checked against.
QFile::Permissions othersBits(const QString &path)
{
    return QFile::permissions(path)
           & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
              | QFile::ExeOther);
}

// Reads a key under "database/" in the stored settings. "(unset)" stands for an absent key, so a
// test can tell a key never written from one stored as empty.
QString setting(const QString &key)
{
    return SettingsStore::value(QStringLiteral("database/") + key).value_or(QStringLiteral("(unset)"));
}

// Clears the field with select-all and Backspace, then types the text key by key so the page sees
// real editing events. An empty text leaves the field empty.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The test server as the PG* variables name it, for typing into the fields.
QString env(const char *name, const QString &fallback = {})
{
    // An empty variable counts as unset and yields the fallback. With no fallback given, the field
    // is left empty.
    const QString v = QString::fromLocal8Bit(qgetenv(name));
    return v.isEmpty() ? fallback : v;
}

// A stand-in for the dump program: a shell script that does `body` (with $out the --file given).
QString fakeProgram(const QString &dir, const QString &name, const QString &body)
{
    // Returns the script's path, or an empty string when the script can't be created.
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The loop scans every argument for one of the form --file=PATH and strips the prefix into
    // $out, so the body, which runs after the loop, can write to or truncate the file the caller
    // asked for.
    f.write(QStringLiteral("#!/bin/sh\nout=\nfor a in \"$@\"; do case \"$a\" in --file=*) out=\"${a#--file=}\";; esac; "
                           "done\n%1\n")
                .arg(body)
                .toUtf8());
    f.close();
    // Only the owner may run the script; without the execute bit, starting it would fail as if it
    // were missing.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Runs a command-line tool and returns its exit code, or -1 when it doesn't finish within 120
// seconds or ends by crashing. Standard output is handed back only when a buffer is given.
int runTool(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// Drives the settings page through its widgets and checks what lands in the settings store, the
// password file and the backup folder. Each test slot gets a fresh environment from init and loses
// it in cleanup.
class TestDatabaseSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void choice_serverFieldsOnlyWithSharedServer_byKeyboard();
    void save_writesTheChoiceAndAPrivatePasswordLine_data();
    void save_writesTheChoiceAndAPrivatePasswordLine();
    void save_replacesTheLoginsLineKeepsTheRest();
    void save_refusesAPasswordFileOthersCanRead();
    void save_thisPcOnly_keepsTheServerFieldsForLater();
    void save_refusesFieldsThatNameNoServer_data();
    void save_refusesFieldsThatNameNoServer();
    void classify_namesWhyAConnectionFailed_data();
    void classify_namesWhyAConnectionFailed();
    void testConnection_saysWhatItFound_data();
    void testConnection_saysWhatItFound();
    void serverBackUpNow_dumpsAndReadsItBack();
    void serverBackUp_failureIsNeverSuccess_data();
    void serverBackUp_failureIsNeverSuccess();
    void serverStartAndClose_makeNoFileCopies();
    void copyButton_copiesThisPcsFileOnce();

private:
    SettingsPage *openSettings();

    // Rebuilt for every test in init and dropped in cleanup, so no settings, files or rows carry
    // over between tests.
    std::unique_ptr<TestEnv> m_env;
    // The window the page under test was opened in; notifications are read from it.
    Navigator *m_nav = nullptr;
};

void TestDatabaseSettings::init()
{
    m_env = std::make_unique<TestEnv>();
    // A signed-in admin with a stored session, which the start-up test resumes instead of signing
    // in.
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    m_env->storeSession(QStringLiteral("admin"));
    // The password file lives in the test's own home.
    qunsetenv("PGPASSFILE");
}

void TestDatabaseSettings::cleanup()
{
    ServerDump::setProgramsForTesting({}, {});
    // Cleared before the environment goes, so no pointer to the old window survives into the next
    // test.
    m_nav = nullptr;
    m_env.reset();
}

// Opens a new settings page in a window and waits for its list of backups to load. A load that
// never ends only warns, so tests that don't look at backups still run.
SettingsPage *TestDatabaseSettings::openSettings()
{
    auto *page = new SettingsPage;
    m_nav = m_env->window(page);
    if (!QTest::qWaitFor([page] { return !page->backupBusy(); }))
        qWarning("the list of backups did not load");
    return page;
}

// Checks, by keyboard alone, that the server fields and "Test connection" can be used only while
// "Shared server" is chosen.
void TestDatabaseSettings::choice_serverFieldsOnlyWithSharedServer_byKeyboard()
{
    SettingsPage *page = openSettings();
    QRadioButton *thisPc = namedChild<QRadioButton>(page, QStringLiteral("This PC only"));
    QRadioButton *server = namedChild<QRadioButton>(page, QStringLiteral("Shared server"));
    QVERIFY(thisPc && server);
    // Nothing in the settings: the choice shown is what is in use, so that a save keeps it.
    if (TestEnv::onServer()) {
        // On the server engine, the page must start on "Shared server" and show the database in
        // use. It is then switched to "This PC only", so the rest starts from the same state
        // either way.
        QVERIFY(server->isChecked());
        QCOMPARE(namedChild<QLineEdit>(page, QStringLiteral("Database name"))->text(), m_env->serverDatabase());
        thisPc->click();
    }
    QVERIFY(thisPc->isChecked());
    QList<QLineEdit *> fields;
    for (const QString &label : kFieldLabels) {
        QLineEdit *field = namedChild<QLineEdit>(page, label);
        QVERIFY2(field, qPrintable(label));
        QVERIFY2(!field->isEnabled(), qPrintable(label));
        fields << field;
    }
    // The last label is "Password", so its text must be masked.
    QCOMPARE(fields.last()->echoMode(), QLineEdit::Password);
    QPushButton *test = namedChild<QPushButton>(page, QStringLiteral("Test connection"));
    QPushButton *save = namedChild<QPushButton>(page, QStringLiteral("Save"));
    QVERIFY(test && save);
    // "Test connection" has nothing to test while this PC is chosen, but Save stays enabled so
    // that the "This PC only" choice can itself be saved.
    QVERIFY(!test->isEnabled());
    QVERIFY(save->isEnabled());
    const QString passwordNote = page->findChild<QLabel *>(QStringLiteral("passwordNote"))->text();
    QVERIFY2(passwordNote.contains(QStringLiteral("~/.pgpass"))
                 && passwordNote.contains(QStringLiteral("never in the settings")),
             qPrintable(passwordNote));

    // The arrow key moves the choice; Tab then walks every server field and both buttons.
    m_nav->activateWindow();
    // The radio buttons form a group, so Right moves both the check and the focus to "Shared
    // server". That in turn must enable every field and the test button.
    thisPc->setFocus();
    QTest::keyClick(thisPc, Qt::Key_Right);
    QVERIFY(server->isChecked());
    QVERIFY(server->hasFocus());
    for (QLineEdit *field : std::as_const(fields))
        QVERIFY(field->isEnabled());
    QVERIFY(test->isEnabled());
    QList<QWidget *> reached;
    // Twelve Tab presses. Only membership is checked, not order, so each field and both buttons
    // must be reached at least once within those presses, wherever else focus goes.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    // The widget's accessible name identifies a widget that was never reached in the failure
    // message.
    for (QWidget *w : QList<QWidget *>(fields.begin(), fields.end()) + QList<QWidget *>{save, test})
        QVERIFY2(reached.contains(w), qPrintable(w->accessibleName()));

    // Back to this PC: the fields go out of reach again.
    server->setFocus();
    // Left moves back to "This PC only", and leaving the server choice must disable the fields and
    // the test button again.
    QTest::keyClick(server, Qt::Key_Left);
    QVERIFY(thisPc->isChecked());
    for (QLineEdit *field : std::as_const(fields))
        QVERIFY(!field->isEnabled());
    QVERIFY(!test->isEnabled());
}

void TestDatabaseSettings::save_writesTheChoiceAndAPrivatePasswordLine_data()
{
    // "line" is the exact line expected in the password file for these typed values.
    QTest::addColumn<QStringList>("typed"); // host, port, database, user, password
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringList{QStringLiteral("db.canteen.lan"), QStringLiteral("5432"),
                                          QStringLiteral("canteen"), QStringLiteral("counter1"),
                                          QStringLiteral("s3cret")}
                           << QStringLiteral("db.canteen.lan:5432:canteen:counter1:s3cret");
    // ":" and "\" would end or escape a field; a lone "*" would match every login.
    QTest::newRow("escaped") << QStringList{QStringLiteral("fe80::1"), QString(), QStringLiteral("*"),
                                            QStringLiteral("dom\\ann"), QStringLiteral("a:b\\c:")}
                             << QStringLiteral("fe80\\:\\:1:*:\\*:dom\\\\ann:a\\:b\\\\c\\:");
}

// Saves a server choice through the page and checks where each part ends up: the address in the
// settings, the password only in an owner-only password file.
void TestDatabaseSettings::save_writesTheChoiceAndAPrivatePasswordLine()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, line);
    SettingsPage *page = openSettings();
    page->serverChoice()->click();
    for (int i = 0; i < kFieldLabels.size(); ++i)
        type(page->serverField(kFieldLabels[i]), typed[i]);
    // A save with a server chosen gives one notification that a restart is needed.
    QTest::mouseClick(page->saveDatabaseButton(), Qt::LeftButton);
    QCOMPARE(TestEnv::notifications(m_nav).value(0),
             QStringLiteral("Database choice saved. Restart the program to use the new database."));

    // Host, port, database and user are kept under "database/" exactly as typed. An empty port is
    // stored as an empty value, not left absent.
    QCOMPARE(setting(QStringLiteral("engine")), QStringLiteral("server"));
    QCOMPARE(setting(QStringLiteral("host")), typed[0]);
    QCOMPARE(setting(QStringLiteral("port")), typed[1]);
    QCOMPARE(setting(QStringLiteral("dbname")), typed[2]);
    QCOMPARE(setting(QStringLiteral("user")), typed[3]);
    const QString pgpass = m_env->home() + QStringLiteral("/.pgpass");
    // Fields are joined with ":", and each ":" or "\" inside them gets a backslash; a lone "*"
    // becomes "\*" and an empty port becomes "*". In the escaped row, fe80::1 turns into
    // fe80\:\:1, the empty port into *, * into \*, dom\ann into dom\\ann and a:b\c: into
    // a\:b\\c\:. The file holds just that line and a newline.
    QCOMPARE(readAll(pgpass), line + QLatin1Char('\n'));
    // The password file must be closed to group and others.
    QCOMPARE(othersBits(pgpass), QFile::Permissions());
    // Nowhere in the settings file, and not kept in the field either.
    const QString settingsFile = m_env->home() + QStringLiteral("/config/settings.ini");
    QVERIFY(QFileInfo::exists(settingsFile));
    // The password may appear nowhere in the settings file, and the field is cleared once the save
    // succeeds.
    QVERIFY(!readAll(settingsFile).contains(typed[4]));
    QVERIFY(page->serverField(QStringLiteral("Password"))->text().isEmpty());
    // What the next start reads.
    const std::optional<ServerAddress> chosen = MyApp::serverChosen();
    QVERIFY(chosen);
    QCOMPARE(chosen->host, typed[0]);
    QCOMPARE(chosen->dbname, typed[2]);

    // A reopened screen shows the choice and the fields, never a password.
    SettingsPage *again = new SettingsPage;
    // A second page built from the stored settings must show the server choice and the host, but
    // an empty password field.
    m_env->window(again);
    QVERIFY(again->serverChoice()->isChecked());
    QCOMPARE(again->serverField(QStringLiteral("Host"))->text(), typed[0]);
    QCOMPARE(again->serverField(QStringLiteral("Password"))->text(), QString());
}

// Checks that a save rewrites only this login's lines in an existing password file and leaves the
// comment and other logins alone.
void TestDatabaseSettings::save_replacesTheLoginsLineKeepsTheRest()
{
    const QString pgpass = m_env->home() + QStringLiteral("/.pgpass");
    // Someone else's logins, a wildcard line that would answer for this login first, and the
    // login's old line further down.
    writeFile(pgpass,
              QStringLiteral("# office\n"
                             "reports.lan:5432:stats:anna:pw1\n"
                             "db.lan:*:*:counter1:wildcard\n"
                             "db.lan:5432:canteen:counter1:old\n"
                             "db.lan:5432:canteen:counter1:older copy\n"),
              kOwnerOnly);
    SettingsPage *page = openSettings();
    page->serverChoice()->click();
    const QStringList typed{QStringLiteral("db.lan"), QStringLiteral("5432"), QStringLiteral("canteen"),
                            QStringLiteral("counter1"), QStringLiteral("new")};
    for (int i = 0; i < kFieldLabels.size(); ++i)
        type(page->serverField(kFieldLabels[i]), typed[i]);
    QTest::mouseClick(page->saveDatabaseButton(), Qt::LeftButton);
    // Both old lines for this host, port, database and user are dropped. The new one goes above
    // the wildcard line that also matches counter1, because the file is read top to bottom and the
    // first matching line answers. The comment and anna's line keep their places.
    QCOMPARE(readAll(pgpass), QStringLiteral("# office\n"
                                             "reports.lan:5432:stats:anna:pw1\n"
                                             "db.lan:5432:canteen:counter1:new\n"
                                             "db.lan:*:*:counter1:wildcard\n"));
    // Rewriting keeps the file owner-only.
    QCOMPARE(othersBits(pgpass), QFile::Permissions());

    // Saved again with the password left empty: the stored line stays as it is.
    type(page->serverField(QStringLiteral("User")), QStringLiteral("counter1"));
    QTest::mouseClick(page->saveDatabaseButton(), Qt::LeftButton);
    // The second save still succeeds and notifies, which makes two notifications in all.
    QCOMPARE(TestEnv::notifications(m_nav).size(), 2);
    QVERIFY(readAll(pgpass).contains(QStringLiteral("db.lan:5432:canteen:counter1:new\n")));
    // Two mentions of counter1 remain, the new line and the wildcard line, so nothing was added
    // and nothing more was removed.
    QCOMPARE(readAll(pgpass).count(QStringLiteral("counter1")), 2);
}

// A password file that group and others can read makes the save fail before anything is written.
void TestDatabaseSettings::save_refusesAPasswordFileOthersCanRead()
{
    const QString pgpass = m_env->home() + QStringLiteral("/.pgpass");
    const QString before = QStringLiteral("db.lan:5432:canteen:counter1:old\n");
    writeFile(pgpass, before, kOwnerOnly | QFile::ReadGroup | QFile::ReadOther);
    SettingsPage *page = openSettings();
    page->serverChoice()->click();
    const QStringList typed{QStringLiteral("db.lan"), QString(), QStringLiteral("canteen"), QStringLiteral("counter1"),
                            QStringLiteral("new")};
    for (int i = 0; i < kFieldLabels.size(); ++i)
        type(page->serverField(kFieldLabels[i]), typed[i]);
    QTest::mouseClick(page->saveDatabaseButton(), Qt::LeftButton);

    const QString said = TestEnv::notifications(m_nav).value(0);
    QVERIFY2(said.startsWith(QStringLiteral("Failed: The password file "))
                 && said.contains(QStringLiteral("can be read by other users")),
             qPrintable(said));
    // The reason is also shown on the page itself, marked "Not saved: ".
    QVERIFY(page->connectionResult()->isVisible());
    QVERIFY(page->connectionResult()->text().startsWith(QStringLiteral("Not saved: ")));
    // Nothing changed: not the file, not its permissions, not the choice; the password stays
    // typed for another try once the file is mended.
    QCOMPARE(readAll(pgpass), before);
    QVERIFY(othersBits(pgpass) & QFile::ReadOther);
    // The choice isn't stored either, so the save is refused as a whole rather than in part.
    QCOMPARE(setting(QStringLiteral("engine")), QStringLiteral("(unset)"));
    QCOMPARE(page->serverField(QStringLiteral("Password"))->text(), QStringLiteral("new"));
}

// Seeds a stored server choice, saves "This PC only" instead, and checks that the server fields
// stay stored for a later switch back.
void TestDatabaseSettings::save_thisPcOnly_keepsTheServerFieldsForLater()
{
    for (const auto &[key, value] : {std::pair{"engine", "server"}, {"host", "db.lan"}, {"dbname", "canteen"}})
        SettingsStore::setValue(QStringLiteral("database/") + QLatin1String(key), QLatin1String(value));
    SettingsPage *page = openSettings();
    // The page starts from the stored choice and fills the fields from it.
    QVERIFY(page->serverChoice()->isChecked());
    QCOMPARE(page->serverField(QStringLiteral("Database name"))->text(), QStringLiteral("canteen"));
    page->thisPcChoice()->click();
    QVERIFY(!page->serverField(QStringLiteral("Host"))->isEnabled());
    QTest::mouseClick(page->saveDatabaseButton(), Qt::LeftButton);
    // Already on this PC's file: nothing to restart for.
    QCOMPARE(TestEnv::notifications(m_nav).value(0),
             TestEnv::onServer() ? QStringLiteral("Database choice saved. Restart the program to use the new database.")
                                 : QStringLiteral("Database choice saved."));
    // The engine key becomes "file" while host keeps its value. Which notification shows depends
    // on whether the test itself runs on the server engine, since only then does the saved choice
    // differ from what is in use.
    QCOMPARE(setting(QStringLiteral("engine")), QStringLiteral("file"));
    QCOMPARE(setting(QStringLiteral("host")), QStringLiteral("db.lan"));
    // With "file" stored, serverChosen gives no address, and choosing this PC never creates a
    // password file.
    QVERIFY(!MyApp::serverChosen());
    QVERIFY(!QFileInfo::exists(m_env->home() + QStringLiteral("/.pgpass")));
}

void TestDatabaseSettings::save_refusesFieldsThatNameNoServer_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("error");
    // Each row gives the five typed values, the label of the field that must carry the error, and
    // the error's text. An empty port passes, as the "no host" and "no database" rows show by
    // failing on other fields.
    QTest::newRow("no host") << QStringList{QString(), QString(), QStringLiteral("canteen"), QString(), QString()}
                             << QStringLiteral("Host") << QStringLiteral("Required");
    QTest::newRow("no database") << QStringList{QStringLiteral("db.lan"), QString(), QString(), QString(), QString()}
                                 << QStringLiteral("Database name") << QStringLiteral("Required");
    // 70000 is above the largest port, 65535, and "5432a" is not a whole number; both give the
    // same error.
    QTest::newRow("port out of range") << QStringList{QStringLiteral("db.lan"), QStringLiteral("70000"),
                                                      QStringLiteral("canteen"), QString(), QString()}
                                       << QStringLiteral("Port") << QStringLiteral("A number from 1 to 65535");
    QTest::newRow("port not a number") << QStringList{QStringLiteral("db.lan"), QStringLiteral("5432a"),
                                                      QStringLiteral("canteen"), QString(), QString()}
                                       << QStringLiteral("Port") << QStringLiteral("A number from 1 to 65535");
}

void TestDatabaseSettings::save_refusesFieldsThatNameNoServer()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, field);
    QFETCH(QString, error);
    SettingsPage *page = openSettings();
    page->serverChoice()->click();
    for (int i = 0; i < kFieldLabels.size(); ++i)
        type(page->serverField(kFieldLabels[i]), typed[i]);
    // Save and Test connection must both check the fields first. Neither starts a connection test,
    // the error appears on the LabeledField that wraps the field, and focus moves to that field.
    for (QPushButton *button : {page->saveDatabaseButton(), page->testConnectionButton()}) {
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!page->connectionTestBusy());
        auto *labeled = qobject_cast<LabeledField *>(page->serverField(field)->parentWidget());
        QVERIFY(labeled);
        QCOMPARE(labeled->error(), error);
        QVERIFY(page->serverField(field)->hasFocus());
    }
    // Nothing is saved and no notification is shown.
    QCOMPARE(setting(QStringLiteral("engine")), QStringLiteral("(unset)"));
    QVERIFY(TestEnv::notifications(m_nav).isEmpty());
}

void TestDatabaseSettings::classify_namesWhyAConnectionFailed_data()
{
    using P = ServerCheck::Problem;
    // Each row gives a SQLSTATE (empty when the connection itself failed), the error text and the
    // problem it must be sorted into.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<P>("problem");
    // As the client library words them when the connection fails (no SQLSTATE then).
    QTest::newRow("refused") << QString()
                             << QStringLiteral(
                                    "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
                                    "\tIs the server running on that host and accepting TCP/IP connections?")
                             << P::HostNotReached;
    QTest::newRow("unknown host") << QString()
                                  << QStringLiteral("could not translate host name \"db.nowhere\" to address: Name or "
                                                    "service not known")
                                  << P::HostNotReached;
    QTest::newRow("timeout") << QString()
                             << QStringLiteral(
                                    "connection to server at \"10.1.1.1\", port 5432 failed: timeout expired")
                             << P::HostNotReached;
    QTest::newRow("no socket") << QString()
                               << QStringLiteral("connection to server on socket \"/run/postgresql/.s.PGSQL.5432\" "
                                                 "failed: No such file or directory")
                               << P::HostNotReached;
    QTest::newRow("password") << QString()
                              << QStringLiteral("connection to server at \"db\" (10.0.0.2), port 5432 failed: FATAL:  "
                                                "password authentication failed for user \"counter1\"")
                              << P::PasswordRefused;
    QTest::newRow("no password") << QString() << QStringLiteral("fe_sendauth: no password supplied")
                                 << P::PasswordMissing;
    QTest::newRow("database") << QString()
                              << QStringLiteral("connection to server at \"db\", port 5432 failed: FATAL:  database "
                                                "\"canteen\" does not exist")
                              << P::DatabaseMissing;
    QTest::newRow("not let in") << QString()
                                << QStringLiteral("FATAL:  no pg_hba.conf entry for host \"10.0.0.7\", user \"c1\", "
                                                  "database \"canteen\", no encryption")
                                << P::LoginRefused;
    // With the server's SQLSTATE, the code decides, whatever language the server speaks.
    QTest::newRow("28P01") << QStringLiteral("28P01") << QStringLiteral("Passwort-Authentifizierung fehlgeschlagen")
                           << P::PasswordRefused;
    // These German messages hold none of the English wording the text rules could match, so these
    // rows pass only if the code alone decides.
    QTest::newRow("3D000") << QStringLiteral("3D000") << QStringLiteral("Datenbank existiert nicht")
                           << P::DatabaseMissing;
    QTest::newRow("28000") << QStringLiteral("28000") << QStringLiteral("kein Eintrag") << P::LoginRefused;
    QTest::newRow("08006") << QStringLiteral("08006") << QStringLiteral("Verbindung verloren") << P::HostNotReached;
    QTest::newRow("starting") << QStringLiteral("57P03") << QStringLiteral("the database system is starting up")
                              << P::HostNotReached;
    // A code outside the ones listed gives Other, whatever the message says.
    QTest::newRow("anything else") << QStringLiteral("42501") << QStringLiteral("permission denied for table invoices")
                                   << P::Other;
}

void TestDatabaseSettings::classify_namesWhyAConnectionFailed()
{
    QFETCH(QString, state);
    QFETCH(QString, message);
    QFETCH(ServerCheck::Problem, problem);
    QCOMPARE(ServerCheck::classify(state, message), problem);
}

void TestDatabaseSettings::testConnection_saysWhatItFound_data()
{
    QTest::addColumn<QString>("setUp");    // what the test server holds: "bills", "newer", "" (nothing)
    QTest::addColumn<QString>("database"); // "" for this test's own database
    QTest::addColumn<QString>("port");     // "" for the test server's port
    QTest::addColumn<QString>("password"); // typed, for this test only
    QTest::addColumn<QString>("said");
    // The found row expects the schema version and a count of 1,002 written with a group
    // separator. The newer-schema row expects Schema's text for a version one above the program's.
    QTest::newRow("found") << QStringLiteral("bills") << QString() << QString() << QString()
                           << QStringLiteral(", schema version %1, 1,002 bills").arg(Schema::kVersion);
    QTest::newRow("newer schema") << QStringLiteral("newer") << QString() << QString() << QString()
                                  << QStringLiteral(". ") + Schema::newerText(Schema::kVersion + 1);
    QTest::newRow("database missing") << QString() << QStringLiteral("no_such_canteen") << QString() << QString()
                                      << QStringLiteral("Database missing: the server has no database named "
                                                        "no_such_canteen. Ask the administrator to create it.");
    // This row types a wrong password. Its expected text stops at "for user " because the user
    // name comes from the environment.
    QTest::newRow("password refused") << QString() << QString() << QString() << QStringLiteral("wrong password")
                                      << QStringLiteral("Password refused: the server did not accept the password "
                                                        "for user ");
    // No server listens there (a port on this machine that is never a server's).
    QTest::newRow("host not reached") << QString() << QString() << QStringLiteral("1") << QString()
                                      << QStringLiteral("Host not reached: no server answered at ");
}

void TestDatabaseSettings::testConnection_saysWhatItFound()
{
    QFETCH(QString, setUp);
    QFETCH(QString, database);
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(QString, said);
    // Only the host-not-reached row, with its own port, runs without the test server, since it
    // never needs an answer.
    if (!TestEnv::onServer() && port.isEmpty())
        QSKIP("needs the test server (CANTEEN_TEST_ENGINE=postgresql)");
    if (setUp == QLatin1String("bills")) {
        // generate_series yields 1 to 1002, so the invoice numbers INV-1 to INV-1002 are all
        // distinct.
        DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) "
                                      "SELECT 'INV-' || n, 'd', 1 FROM generate_series(1, 1002) AS n"));
    } else if (setUp == QLatin1String("newer")) {
        // A schema version one above what the program knows, which produces the newer-schema
        // message.
        DBHelper::exec(QStringLiteral("UPDATE schema_version SET version = ?"), {Schema::kVersion + 1});
    }
    SettingsPage *page = openSettings();
    page->serverChoice()->click();
    type(page->serverField(QStringLiteral("Host")), env("PGHOST", QStringLiteral("localhost")));
    type(page->serverField(QStringLiteral("Port")), port.isEmpty() ? env("PGPORT") : port);
    // An empty serverDatabase falls back to "canteen".
    type(page->serverField(QStringLiteral("Database name")),
         database.isEmpty() ? (m_env->serverDatabase().isEmpty() ? QStringLiteral("canteen") : m_env->serverDatabase())
                            : database);
    type(page->serverField(QStringLiteral("User")), env("PGUSER"));
    type(page->serverField(QStringLiteral("Password")), password);
    // Space on the button presses it through the keyboard.
    QTest::keyClick(page->testConnectionButton(), Qt::Key_Space);
    // Right after the press, the check is still running and the button is disabled, so it can't be
    // started twice.
    QVERIFY(page->connectionTestBusy()); // on a worker: the window goes on
    QVERIFY(!page->testConnectionButton()->isEnabled());
    // Waits up to 30 seconds for the worker to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!page->connectionTestBusy(), 30000);
    const QString shown = page->connectionResult()->text();
    QVERIFY2(shown.contains(said), qPrintable(shown));
    // The accessible name matches the shown text, so screen readers announce the same result.
    QCOMPARE(page->connectionResult()->accessibleName(), shown);
    // A successful connection is reported as "Connected: " followed by the server's version.
    if (setUp == QLatin1String("bills") || setUp == QLatin1String("newer"))
        QVERIFY2(shown.startsWith(QStringLiteral("Connected: PostgreSQL 15.")), qPrintable(shown));
    QVERIFY(page->testConnectionButton()->isEnabled());
    // A test keeps nothing: no choice, no password anywhere.
    QCOMPARE(setting(QStringLiteral("engine")), QStringLiteral("(unset)"));
    QVERIFY(!QFileInfo::exists(m_env->home() + QStringLiteral("/.pgpass")));
}

// Makes a server backup with the page's button and proves the dump whole by restoring it into
// another database.
void TestDatabaseSettings::serverBackUpNow_dumpsAndReadsItBack()
{
    if (!TestEnv::onServer())
        QSKIP("needs the test server (CANTEEN_TEST_ENGINE=postgresql)");
    // Three invoices to count after the restore.
    for (int i = 0; i < 3; ++i)
        DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES (?, 'd', 1)"),
                       {QStringLiteral("INV-%1").arg(i)});
    SettingsPage *page = openSettings();
    // What a server's backups are and who makes them, and no restore from here.
    const QString note = page->findChild<QLabel *>(QStringLiteral("backupNote"))->text();
    QVERIFY2(note.contains(QStringLiteral("Automatic daily backups are the server administrator's job on a shared "
                                          "server")),
             qPrintable(note));
    // On a server there is no restore from this page.
    QVERIFY(!page->restoreButton()->isVisible());

    QTest::mouseClick(page->backUpNowButton(), Qt::LeftButton);
    // The backup runs in the background; this waits up to 60 seconds for its notification.
    QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::notifications(m_nav).isEmpty(), 60000);
    QCOMPARE(TestEnv::notifications(m_nav).value(0),
             QStringLiteral("Backup saved: canteen_server-2025-03-05-140709.dump"));
    QTRY_VERIFY(!page->backupBusy());
    const QString dump = Backup::folder() + QStringLiteral("/canteen_server-2025-03-05-140709.dump");
    // The dump is owner-only and is the only file in the folder, and the page's table lists its
    // file name in column 1.
    QCOMPARE(othersBits(dump), QFile::Permissions());
    QCOMPARE(QDir(Backup::folder()).entryList(QDir::Files), QStringList{QFileInfo(dump).fileName()});
    QCOMPARE(page->backupTable()->model()->rowCount(), 1);
    QCOMPARE(page->backupTable()->model()->index(0, 1).data().toString(), QFileInfo(dump).fileName());

    // The dump is whole: restored into a fresh database, it holds the three bills.
    const QString restored = m_env->serverDatabase() + QStringLiteral("_restored");
    // A fresh database named after the test's own plus "_restored"; any leftover from an earlier
    // run is dropped first.
    runOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS ") + restored);
    runOnTestServer(QStringLiteral("CREATE DATABASE ") + restored);
    // The guard drops the database when the test returns, even after a failed check. FORCE drops
    // it despite connections still open.
    const auto dropRestored = qScopeGuard([&restored] {
        runOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS ") + restored + QStringLiteral(" WITH (FORCE)"));
    });
    // pg_restore must exit 0. --no-owner keeps it from setting the owners recorded in the dump.
    QCOMPARE(runTool(QStringLiteral("pg_restore"),
                     {QStringLiteral("--no-owner"), QStringLiteral("--dbname=") + restored, dump}),
             0);
    QByteArray counted;
    // -tAc makes psql print only the bare value, and --no-psqlrc keeps user settings out, so the
    // output is just the count.
    QCOMPARE(runTool(QStringLiteral("psql"),
                     {QStringLiteral("--no-psqlrc"), QStringLiteral("-tAc"),
                      QStringLiteral("SELECT count(*) FROM invoices"), restored},
                     &counted),
             0);
    QCOMPARE(counted.trimmed(), QByteArray("3"));

    // A second one in the same second gets a name of its own; a chosen folder takes one too.
    QTest::mouseClick(page->backUpNowButton(), Qt::LeftButton);
    // The second backup takes the same base name with "-2" added, since the first already holds
    // that name.
    QTRY_COMPARE_WITH_TIMEOUT(TestEnv::notifications(m_nav).size(), 2, 60000);
    QCOMPARE(TestEnv::notifications(m_nav).value(1),
             QStringLiteral("Backup saved: canteen_server-2025-03-05-140709-2.dump"));
    QTRY_VERIFY(!page->backupBusy());
    const QString stick = m_env->home() + QStringLiteral("/usb");
    QVERIFY(QDir().mkpath(stick));
    // The folder dialog is replaced by a handler that always answers with the new folder.
    Dialogs::setChooseFolderHandler([stick](const Dialogs::Request &) { return std::optional<QString>(stick); });
    QTest::mouseClick(page->backUpToButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(TestEnv::notifications(m_nav).size(), 3, 60000);
    QVERIFY(TestEnv::notifications(m_nav).value(2).startsWith(QStringLiteral("Backup saved: ")));
    // In the new folder the base name is still free, so no suffix is added. An empty string from
    // ServerDump::check counts as a dump that passes.
    QCOMPARE(ServerDump::check(stick + QStringLiteral("/canteen_server-2025-03-05-140709.dump")), QString());
}

void TestDatabaseSettings::serverBackUp_failureIsNeverSuccess_data()
{
    QTest::addColumn<QString>("program"); // the dump program's body, or "missing"
    QTest::addColumn<QString>("said");
    QTest::newRow("pg_dump missing") << QStringLiteral("missing") << QStringLiteral("pg_dump was not found");
    QTest::newRow("exits with an error") << QStringLiteral("echo 'pg_dump: error: connection failed' >&2; exit 1")
                                         << QStringLiteral(
                                                "pg_dump failed (exit code 1): pg_dump: error: connection failed");
    // ": >" truncates the --file target to zero bytes and exits 0, so success can't be judged by
    // exit code alone. The next row writes text that is not a dump.
    QTest::newRow("writes nothing") << QStringLiteral(": > \"$out\"; exit 0") << QStringLiteral("the dump is empty");
    QTest::newRow("writes no dump") << QStringLiteral("echo 'not a dump' > \"$out\"; exit 0")
                                    << QStringLiteral("the dump does not read back: pg_restore failed");
}

void TestDatabaseSettings::serverBackUp_failureIsNeverSuccess()
{
    QFETCH(QString, program);
    QFETCH(QString, said);
    if (!TestEnv::onServer())
        QSKIP("needs the test server (CANTEEN_TEST_ENGINE=postgresql)");
    const QString bin = m_env->home() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    // For "missing", the path points into the bin folder, but no file is written there.
    const QString dump = program == QLatin1String("missing") ? bin + QStringLiteral("/pg_dump")
                                                             : fakeProgram(bin, QStringLiteral("pg_dump"), program);
    // Only the dump program is replaced; the second argument is left empty.
    ServerDump::setProgramsForTesting(dump, {});
    SettingsPage *page = openSettings();
    QTest::mouseClick(page->backUpNowButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::notifications(m_nav).isEmpty(), 60000);
    const QString shown = TestEnv::notifications(m_nav).value(0);
    // Every failure must be notified with "Failed: " and its reason.
    QVERIFY2(shown.startsWith(QStringLiteral("Failed: ")) && shown.contains(said), qPrintable(shown));
    QTRY_VERIFY(!page->backupBusy());
    // Nothing that could be taken for a backup is left, not even a part.
    QCOMPARE(QDir(Backup::folder()).entryList(QDir::Files), QStringList());
    QCOMPARE(page->backupTable()->model()->rowCount(), 0);
}

// Checks that, on the server engine, neither start-up nor close copies this PC's file or thins out
// its old copies.
void TestDatabaseSettings::serverStartAndClose_makeNoFileCopies()
{
    if (!TestEnv::onServer())
        QSKIP("needs the test server (CANTEEN_TEST_ENGINE=postgresql)");
    // Old copies of this PC's file from before the server: the rotation would thin them out.
    QVERIFY(QDir().mkpath(Backup::folder()));
    const QStringList old{QStringLiteral("canteen_db-2023-01-10.db"), QStringLiteral("canteen_db-2023-02-10.db"),
                          QStringLiteral("canteen_db-2024-01-10.db")};
    for (const QString &name : old)
        writeFile(Backup::folder() + QLatin1Char('/') + name, QStringLiteral("old"), kOwnerOnly);
    // Twenty daily copies named by Backup::fileNameFor, so the folder looks like one a rotation
    // would prune.
    for (int i = 0; i < 20; ++i)
        writeFile(Backup::folder() + QLatin1Char('/') + Backup::fileNameFor(QDate(2025, 1, 1).addDays(i)),
                  QStringLiteral("old"), kOwnerOnly);
    // Sorted by name, so the listing after start and close can be compared exactly.
    const QStringList before = QDir(Backup::folder()).entryList(QDir::Files, QDir::Name);

    Navigator *window = m_env->startApp(); // the stored session resumes: the day's first sign-in
    QTRY_VERIFY(qobject_cast<HomePage *>(window->top()));
    // Lets any start-up backup work finish before the folder is compared.
    Backup::waitForBackground();
    MyApp::backUpAtClose();
    QCOMPARE(QDir(Backup::folder()).entryList(QDir::Files, QDir::Name), before);
    // Nothing creates this PC's database file, and no notification mentions a backup.
    QVERIFY(!QFileInfo::exists(DBHelper::databasePath()));
    for (const QString &text : TestEnv::notifications(window))
        QVERIFY2(!text.contains(QStringLiteral("backup"), Qt::CaseInsensitive), qPrintable(text));
}

CANTEEN_TEST_MAIN(TestDatabaseSettings)
void TestDatabaseSettings::copyButton_copiesThisPcsFileOnce()
{
    if (!TestEnv::onServer())
        QSKIP("needs the test server (CANTEEN_TEST_ENGINE=postgresql)");
    // This PC keeps its figures in its own file; the target is an empty database of its own.
    const QString target = m_env->serverDatabase() + QStringLiteral("_copy");
    // An empty database of its own for the copy to land in; the guard drops it when the test
    // returns.
    runOnTestServer(QStringLiteral("CREATE DATABASE ") + target);
    const auto dropTarget = qScopeGuard(
        [&] { runOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS ") + target + QStringLiteral(" WITH (FORCE)")); });
    // Switches the helper to the SQLite engine, so the user and product go into this PC's file,
    // which is the copy's source.
    DBHelper::useEngine(Engines::sqlite());
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Masala Dosa")},
                             {QStringLiteral("qty"), 12.5},
                             {QStringLiteral("price"), 45.1}});
    // Counts the copied product on the target through a separate connection named "copy-check". It
    // returns -2 whenever the count can't be read, as when no products table exists yet. qty 12.5
    // is in the query, so a rounded value would not count.
    const auto productsOnTarget = [&target]() -> qint64 {
        ServerAddress a;
        a.dbname = target;
        const QString name = QStringLiteral("copy-check");
        qint64 n = -1;
        {
            Engines::postgres(a)->open(name, Engine::Role::Worker, {});
            // The inner scope ends the query before the connection is closed and removed, since
            // Qt's removeDatabase expects no query still using it.
            QSqlQuery q(QSqlDatabase::database(name, false));
            if (q.exec(QStringLiteral("SELECT count(*) FROM products WHERE product_name = 'Masala Dosa' AND qty = 12.5"))
                && q.next())
                n = q.value(0).toLongLong();
            else
                n = -2; // no such table: nothing was kept
        }
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        return n;
    };

    SettingsPage *page = openSettings();
    QPushButton *copy = page->copyToServerButton();
    QCOMPARE(copy->accessibleName(), QStringLiteral("Copy this PC's data to the server"));
    // Before the server is chosen, the button is disabled but already named for copying.
    QVERIFY(!copy->isEnabled()); // "This PC only": no server to copy to
    page->serverChoice()->click();
    QVERIFY(copy->isEnabled());
    type(page->serverField(QStringLiteral("Host")), env("PGHOST", QStringLiteral("localhost")));
    type(page->serverField(QStringLiteral("Port")), env("PGPORT"));
    type(page->serverField(QStringLiteral("Database name")), target);
    type(page->serverField(QStringLiteral("User")), env("PGUSER"));

    // -2 here means the target has no products table yet.
    QCOMPARE(productsOnTarget(), -2);
    QTest::keyClick(copy, Qt::Key_Space);
    // While busy, the button stays enabled and is renamed "Stop copying", so the same button can
    // stop the copy.
    QVERIFY(page->copyBusy()); // on a worker: the window goes on
    QCOMPARE(copy->accessibleName(), QStringLiteral("Stop copying"));
    QVERIFY(copy->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->copyBusy(), 60000);
    QCOMPARE(copy->accessibleName(), QStringLiteral("Copy this PC's data to the server"));
    const QString copied = page->connectionResult()->text();
    QVERIFY2(copied.startsWith(QStringLiteral("Copied ")), qPrintable(copied));
    // Exactly one matching product reached the target, and both the result and a notification
    // start with "Copied ".
    QCOMPARE(productsOnTarget(), 1);
    QVERIFY(!TestEnv::notifications(m_nav).filter(QStringLiteral("Copied ")).isEmpty());
    // The program still works on its own file until it is told otherwise and restarted.
    QVERIFY(!DBHelper::engine()->isServer());
    QCOMPARE(setting(QStringLiteral("engine")), QStringLiteral("(unset)"));

    // A second copy meets a database that is no longer empty: refused, said as a failure.
    QTest::keyClick(copy, Qt::Key_Space);
    // A second copy into the now non-empty target is refused. The page shows "Nothing was copied:
    // ", a "Failed: " notification appears, and the product count stays 1.
    QTRY_VERIFY_WITH_TIMEOUT(!page->copyBusy(), 60000);
    QVERIFY2(page->connectionResult()->text().startsWith(QStringLiteral("Nothing was copied: ")),
             qPrintable(page->connectionResult()->text()));
    QVERIFY(!TestEnv::notifications(m_nav).filter(QStringLiteral("Failed: Nothing was copied")).isEmpty());
    QCOMPARE(productsOnTarget(), 1);
}

#include "tst_database_settings.moc"
