/*
 * Tracks on the window thread whether the server can be reached, keeping the flag in DBHelper. A
 * prober on a thread of its own opens a private connection and runs a statement at each interval.
 * It posts each verdict to ServerState, which says lost() once per outage and back() only after
 * the window's connection has been reopened.
 */
#include "server_watch.h"

#include "db_helper.h"
#include "engine.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTimer>
#include <atomic>

// A failed statement on the window's connection reaches markLost through this handler, without
// waiting for the next look.
ServerState::ServerState(QObject *parent)
    : QObject(parent)
{
    // A save on the window's connection that finds it broken says so here at once.
    DBHelper::setLostHandler([this] { markLost(); });
}

ServerState *ServerState::instance()
{
    // Made once, on the first call. ServerWatch calls it on the window thread, so the verdicts
    // posted to it run there.
    static ServerState *state = new ServerState(QCoreApplication::instance());
    return state;
}

bool ServerState::away() const
{
    return DBHelper::serverAway();
}

void ServerState::markLost()
{
    // Repeated verdicts return here, so lost() is said once per outage.
    if (DBHelper::serverAway())
        return;
    DBHelper::setServerAway(true);
    emit lost();
}

void ServerState::markReachable()
{
    if (!DBHelper::serverAway())
        return;
    // The watch has just connected, so this open is quick; should it fail all the same, the
    // next look tries again.
    try {
        DBHelper::reconnect();
    } catch (const DbError &) {
        return;
    }
    // The flag is cleared only after the reopen succeeds. A failure keeps saves refused until a
    // later look reconnects.
    DBHelper::setServerAway(false);
    emit back();
}

namespace {

// Runs on the watch's thread: its own connection, opened and looked at by a timer there.
class Prober : public QObject {
public:
    Prober(std::shared_ptr<const Engine> engine, int intervalMs)
        : m_engine(std::move(engine))
        , m_name(QStringLiteral("canteen-watch-%1").arg(quintptr(this)))
        , m_intervalMs(intervalMs)
    {
    }
    ~Prober() override { drop(); }

    void start()
    {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &Prober::look);
        look();
    }

private:
    void look()
    {
        const bool reachable = probe();
        // The functor runs on ServerState's thread, queued from this one.
        QMetaObject::invokeMethod(ServerState::instance(), [reachable] {
            if (reachable)
                ServerState::instance()->markReachable();
            else
                ServerState::instance()->markLost();
        });
        // Restarted after each look, so a slow probe delays the next one rather than stacking
        // looks.
        m_timer->start(m_intervalMs);
    }

    bool probe()
    {
        if (!QSqlDatabase::contains(m_name)) {
            try {
                m_engine->open(m_name, Engine::Role::Worker, QString());
            } catch (const DbError &) {
                return false;
            }
        }
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT 1")) && query.next())
            return true;
        // Both handles are released first, so removeDatabase finds none still in use; the next
        // look then opens a fresh connection.
        query = QSqlQuery();
        db = QSqlDatabase();
        drop();
        return false;
    }

    void drop()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    std::shared_ptr<const Engine> m_engine;
    QString m_name;
    int m_intervalMs;
    QTimer *m_timer = nullptr;
};

} // namespace

ServerWatch::ServerWatch(std::shared_ptr<const Engine> engine, int intervalMs, QObject *parent)
    : QObject(parent)
{
    ServerState::instance(); // made on the window thread, before the first verdict
    if (!engine || !engine->isServer())
        return;
    auto *prober = new Prober(std::move(engine), intervalMs);
    prober->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, prober, &Prober::start);
    // Deleted on its own thread as that thread ends, where its destructor closes the connection.
    connect(&m_thread, &QThread::finished, prober, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("server watch"));
    m_thread.start();
}

ServerWatch::~ServerWatch()
{
    m_thread.quit();
    // Blocks until a look in progress returns. Where no thread was started, it returns at once.
    m_thread.wait();
}
