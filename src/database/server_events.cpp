#include "server_events.h"

#include "db_error.h"
#include "engine.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

const char *const ServerEvents::kChannel = "canteen_changes";

namespace {

ServerEvents *g_current = nullptr;

// How often the listening connection is checked, and how often a broken one is tried again.
constexpr int kCheckMs = 1000;
constexpr int kRetryMs = 1000;
// A check that has had no answer for this long is on a network that went away without a word (a
// cable out): the answer may take the system's whole retransmission time, so that listener is
// given up and a new one takes over.
constexpr int kStuckMs = 5000;

} // namespace

// The listening connection, on its own thread. Its signals reach ServerEvents queued.
class ServerListener : public QObject {
    Q_OBJECT
public:
    // `afterBreak`: taking over from a listener given up, so coming up is coming back.
    ServerListener(std::shared_ptr<const Engine> engine, QString name, bool afterBreak)
        : m_engine(std::move(engine))
        , m_name(std::move(name))
        , m_wasDown(afterBreak)
    {
    }

    // On the listener's thread, once it runs.
    void begin()
    {
        m_check = new QTimer(this);
        m_check->setInterval(kCheckMs);
        connect(m_check, &QTimer::timeout, this, &ServerListener::check);
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        m_retry->setInterval(kRetryMs);
        connect(m_retry, &QTimer::timeout, this, &ServerListener::connectNow);
        connectNow();
    }

    // On the listener's thread as it ends: the connection belongs to it.
    void end()
    {
        m_ending = true;
        delete m_check;
        delete m_retry;
        m_check = m_retry = nullptr;
        drop();
    }

signals:
    void changed(const QString &table);
    void lost();
    void back();
    void listening(qint64 pid);
    // The connection answered a check.
    void alive();

private:
    void connectNow()
    {
        if (m_ending)
            return;
        try {
            m_engine->open(m_name, Engine::Role::Worker, {});
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery pid(db);
            if (!pid.exec(QStringLiteral("SELECT pg_backend_pid()")) || !pid.next())
                throw DbError(pid.lastError());
            const qint64 serverPid = pid.value(0).toLongLong();
            pid.finish();
            if (!db.driver()->subscribeToNotification(QString::fromLatin1(ServerEvents::kChannel)))
                throw DbError(db.driver()->lastError());
            connect(db.driver(), &QSqlDriver::notification, this,
                    [this](const QString &, QSqlDriver::NotificationSource, const QVariant &payload) {
                        emit changed(payload.toString());
                    });
            m_up = true;
            m_check->start();
            emit listening(serverPid);
            if (m_wasDown) {
                m_wasDown = false;
                emit back();
                // Whatever was announced while away never reached this connection.
                emit changed(QString());
            }
        } catch (const DbError &) {
            drop();
            if (!m_wasDown) {
                m_wasDown = true;
                emit lost();
            }
            m_retry->start();
        }
    }

    // A statement on the connection is the one sure way to learn that it still works: a
    // connection the server ended sends nothing more to listen to.
    void check()
    {
        if (!m_up)
            return;
        QSqlQuery ping(QSqlDatabase::database(m_name, false));
        if (ping.exec(QStringLiteral("SELECT 1"))) {
            emit alive();
            return;
        }
        ping = QSqlQuery();
        drop();
        m_wasDown = true;
        emit lost();
        if (m_retry)
            m_retry->start();
    }

    void drop()
    {
        m_up = false;
        if (m_check)
            m_check->stop();
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.driver())
                disconnect(db.driver(), nullptr, this, nullptr);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    std::shared_ptr<const Engine> m_engine;
    QString m_name;
    bool m_wasDown;
    QTimer *m_check = nullptr;
    QTimer *m_retry = nullptr;
    bool m_up = false;
    bool m_ending = false;
};

ServerEvents::ServerEvents(std::shared_ptr<const Engine> engine, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_watchdog(new QTimer(this))
{
    startListener(false);
    m_watchdog->setInterval(kCheckMs);
    connect(m_watchdog, &QTimer::timeout, this, [this] {
        if (!m_listening || m_sinceAnswer.elapsed() < kStuckMs)
            return;
        giveUpListener();
        m_listening = false;
        m_pid = 0;
        emit connectionLost();
        startListener(true);
    });
    m_watchdog->start();
    g_current = this;
}

void ServerEvents::startListener(bool afterBreak)
{
    static int made = 0;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("Server events"));
    m_listener = new ServerListener(m_engine, QStringLiteral("canteen-server-events-%1").arg(++made), afterBreak);
    m_listener->moveToThread(m_thread);
    connect(m_listener, &ServerListener::changed, this, &ServerEvents::changed);
    connect(m_listener, &ServerListener::lost, this, [this] {
        m_listening = false;
        m_pid = 0;
        emit connectionLost();
    });
    connect(m_listener, &ServerListener::back, this, &ServerEvents::connectionBack);
    connect(m_listener, &ServerListener::listening, this, [this](qint64 pid) {
        m_listening = true;
        m_pid = pid;
        m_sinceAnswer.start();
        emit listening();
    });
    connect(m_listener, &ServerListener::alive, this, [this] { m_sinceAnswer.start(); });
    connect(m_thread, &QThread::started, m_listener, &ServerListener::begin);
    // Run on the listener's thread as its loop ends: the connection is closed where it was opened.
    connect(m_thread, &QThread::finished, m_listener, &ServerListener::end, Qt::DirectConnection);
    m_thread->start();
}

void ServerEvents::giveUpListener()
{
    // Nothing more is taken from it; its thread ends once its check returns, whenever that is.
    // The listener itself (a few bytes, its connection closed) is left behind.
    disconnect(m_listener, nullptr, this, nullptr);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->quit();
    m_thread = nullptr;
    m_listener = nullptr;
}

ServerEvents::~ServerEvents()
{
    if (g_current == this)
        g_current = nullptr;
    disconnect(m_listener, nullptr, this, nullptr);
    m_thread->quit();
    // A check stuck on a network that went away is not waited for at the program's end: the
    // thread and its listener are then left to finish by themselves rather than hold the window.
    if (m_thread->wait(3000)) {
        delete m_listener;
        delete m_thread;
    }
}

ServerEvents *ServerEvents::current()
{
    return g_current;
}

ChangeWatch::ChangeWatch(QStringList tables, std::function<void()> reread, QObject *parent)
    : QObject(parent)
    , m_tables(std::move(tables))
    , m_reread(std::move(reread))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kWindowMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_rereads;
        m_reread();
    });
    if (ServerEvents *events = ServerEvents::current())
        connect(events, &ServerEvents::changed, this, &ChangeWatch::noticed);
}

void ChangeWatch::noticed(const QString &table)
{
    if (!table.isEmpty() && !m_tables.contains(table))
        return;
    // Not restarted by later notices: the re-read comes at most one window after the first.
    if (!m_timer->isActive())
        m_timer->start();
}

#include "server_events.moc"
