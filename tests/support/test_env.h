#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <optional>

class Navigator;

// A throw-away world for one test: its own home (data, settings, Downloads), a closed database
// connection, a pinned clock and seams that never open a real dialog, printer or browser.
// The database is a fresh SQLite file, or with CANTEEN_TEST_ENGINE=postgresql a fresh empty
// database made for this test on the server the PG* environment names (as pg_virtualenv sets
// it), dropped again at the end.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();

    // Whether the tests run against a server.
    static bool onServer();
    // The server database made for this test (empty on SQLite).
    QString serverDatabase() const { return m_serverDatabase; }

    QString home() const { return m_dir.path(); }
    QString downloads() const;
    QString databasePath() const;

    // Signs a session in (the stored user name).
    void storeSession(const QString &username);
    std::optional<QString> storedSession() const;

    // A window holding `screen` as its only screen, shown.
    Navigator *window(QWidget *screen);
    // The window the program opens with (initial route).
    Navigator *startApp();

    // Every notification shown in `window` so far.
    static QStringList notifications(Navigator *window);
    // URLs the program asked the system to open.
    QList<QString> opened() const { return *m_opened; }

private:
    QTemporaryDir m_dir;
    QString m_serverDatabase;
    std::shared_ptr<QList<QString>> m_opened;
    QList<Navigator *> m_windows;
};

// The child of `in` of type T (a button, a field) whose accessible name is `name`, found as a screen
// reader finds it; null when there is none.
template <typename T>
T *namedChild(const QWidget *in, const QString &name)
{
    if (!in)
        return nullptr;
    for (T *child : in->findChildren<T *>())
        if (child->accessibleName() == name)
            return child;
    return nullptr;
}

// Runs `sql` on the test server's maintenance database (CREATE/DROP DATABASE); throws DbError.
void runOnTestServer(const QString &sql);

// Called from every test's main: test mode, en_US, headless-safe application setup.
void prepareTestApplication();

// Holds the database through the window's own connection so that not even a worker's read
// gets in, as a load kept waiting needs: with a write-ahead log a write transaction alone stops
// only other writers. On a server every table is locked in one open transaction, so a worker's
// read waits there as it would for the file. releaseDatabaseFile() commits and lets go.
void holdDatabaseFile();
void releaseDatabaseFile();

// The server connections to this test's database that wait for a lock (a worker's read kept
// out by holdDatabaseFile(), say), by process id; nothing on SQLite, where a waiting read cannot
// be seen from outside.
std::optional<QList<qint64>> serverReadsWaiting();

// Makes the database refuse every `event` ("INSERT", "UPDATE" or "DELETE") on `table` with an
// error, as a disk or a server might at the worst moment.
void refuseChanges(const QString &table, const QString &event);

// How the database would answer `sql` with `params`: the lines of its plan, joined by "; ".
// A server reads a tiny table whole whatever its indexes, so there whole-table reads are priced
// out first: a plan that still reads a table whole has no index it can use.
QString queryPlan(const QString &sql, const QVariantList &params = {});
// Whether `plan` (from queryPlan) reads some table whole instead of through an index.
bool planReadsATableWhole(const QString &plan);

#include <QApplication>
#include <QTest>

// Test entry point: the program's own look and locale, test-mode folders.
#define CANTEEN_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        prepareTestApplication();                                                                                      \
        QApplication app(argc, argv);                                                                                  \
        prepareTestLook(app);                                                                                          \
        TestObject tc;                                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

void prepareTestLook(QApplication &app);
