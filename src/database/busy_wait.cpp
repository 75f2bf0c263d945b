#include "busy_wait.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <sqlite3.h>

namespace BusyWait {

namespace {

std::atomic<int> g_limit{5000};
thread_local int t_givingUp = 0;
// Connections opened while giving up at once where only the driver's own timeout waits: it is
// set back to the limit when that ends.
thread_local QStringList t_quickConnections;

void setTimeout(QSqlDatabase &db, int ms)
{
    QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = ") + QString::number(ms));
}

std::function<void()> &indicator()
{
    static std::function<void()> f;
    return f;
}

// SQLite calls this with count 0 at the first refusal of a wait, then once per retry.
int onBusy(void *, int count)
{
    thread_local QElapsedTimer timer;
    if (t_givingUp > 0)
        return 0;
    if (count == 0) {
        timer.start();
        if (indicator())
            indicator()();
    }
    if (timer.elapsed() >= g_limit.load())
        return 0;
    QThread::msleep(count < 5 ? 2 : 20);
    return 1;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The handler goes straight onto the driver's SQLite handle, which is safe only when the
// driver runs on the same SQLite library this program links.
bool sameLibrary(const QSqlDatabase &db)
{
#ifdef CANTEEN_DIRECT_SQLITE
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT sqlite_source_id()")) && q.next()
           && q.value(0).toString() == QString::fromLatin1(sqlite3_sourceid());
#else
    Q_UNUSED(db);
    return false;
#endif
}

} // namespace

void setIndicator(std::function<void()> f)
{
    indicator() = std::move(f);
}

void setLimitMs(int ms)
{
    g_limit = ms;
}

int limitMs()
{
    return g_limit.load();
}

void install(QSqlDatabase &db)
{
    sqlite3 *handle = sameLibrary(db) ? handleOf(db) : nullptr;
    if (handle) {
        sqlite3_busy_handler(handle, &onBusy, nullptr);
        return;
    }
    // Without the handle the driver's own timeout still waits, only without the busy cursor.
    if (t_givingUp > 0) {
        setTimeout(db, 0);
        t_quickConnections << db.connectionName();
        return;
    }
    setTimeout(db, g_limit.load());
}

GiveUpAtOnce::GiveUpAtOnce()
{
    ++t_givingUp;
}

GiveUpAtOnce::~GiveUpAtOnce()
{
    if (--t_givingUp > 0)
        return;
    for (const QString &name : std::as_const(t_quickConnections)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            setTimeout(db, g_limit.load());
    }
    t_quickConnections.clear();
}

bool givingUpAtOnce()
{
    return t_givingUp > 0;
}

} // namespace BusyWait
