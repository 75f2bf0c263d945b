#include "background.h"

#include "db_helper.h"
#include "row_cursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSqlError>
#include <QThreadPool>
#include <atomic>
#include <mutex>

struct BackgroundJob::State {
    std::mutex mutex;
    Background *receiver = nullptr; // null once the runner is gone
    quint64 generation = 0;
    QString path;
    std::shared_ptr<const Engine> engine;
    std::atomic<bool> cancelled{false};
    std::function<void()> stop; // while the job's connection is open, where its engine can
    QElapsedTimer sinceReport;

    // Stops the work: the flag for its own loops, an interrupt for a statement under way.
    void cancel()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        if (stop)
            stop();
    }

    // Runs `f(runner)` later on the runner's thread, unless the work was cancelled (which the
    // runner's end does first) or the runner is gone by the time it would run.
    template <typename F> void post(F &&f)
    {
        std::lock_guard lock(mutex);
        if (receiver && !cancelled)
            QMetaObject::invokeMethod(
                receiver, [runner = receiver, f = std::forward<F>(f)]() mutable { f(runner); }, Qt::QueuedConnection);
    }
};

namespace {

std::atomic<quint64> g_connectionCount{0};

} // namespace

WorkerConnection::WorkerConnection(const QString &path)
    : WorkerConnection(DBHelper::engine(), path)
{
}

WorkerConnection::WorkerConnection(const std::shared_ptr<const Engine> &engine, const QString &path)
    : m_name(QStringLiteral("canteen-worker-%1").arg(++g_connectionCount))
{
    try {
        // Reads only: every write goes through the user-interface thread's connection.
        engine->open(m_name, Engine::Role::Worker, path);
    } catch (...) {
        m_name.clear();
        throw;
    }
}

WorkerConnection::~WorkerConnection()
{
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase WorkerConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

BackgroundJob::BackgroundJob(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

BackgroundJob::~BackgroundJob()
{
    std::lock_guard lock(m_state->mutex);
    m_state->stop = nullptr;
}

QSqlDatabase BackgroundJob::db()
{
    if (!m_connection) {
        checkCancelled();
        m_connection = std::make_unique<WorkerConnection>(m_state->engine, m_state->path);
        std::lock_guard lock(m_state->mutex);
        m_state->stop = m_state->engine->canceller(m_connection->database());
        if (m_state->cancelled)
            throw JobCancelled();
    }
    return m_connection->database();
}

bool BackgroundJob::isCancelled() const
{
    return m_state->cancelled;
}

void BackgroundJob::checkCancelled() const
{
    if (m_state->cancelled)
        throw JobCancelled();
}

void BackgroundJob::progress(qint64 done, qint64 total, bool force)
{
    if (!force && m_state->sinceReport.isValid() && m_state->sinceReport.elapsed() < 50)
        return;
    if (done == m_lastReport && !force)
        return;
    m_lastReport = done;
    m_state->sinceReport.start();
    const quint64 generation = m_state->generation;
    m_state->post([generation, done, total](Background *runner) { runner->reportProgress(generation, done, total); });
}

Background::Background(QObject *parent)
    : QObject(parent)
{
}

Background::~Background()
{
    for (const auto &state : m_running)
        state->cancel();
}

QThreadPool *Background::pool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        // Belongs to the application, whose end waits for (cancelled) work to finish.
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
        pool->setExpiryTimeout(30000);
    }
    return pool;
}

void Background::waitForIdle()
{
    pool()->waitForDone();
}

void Background::setProgressHandler(std::function<void(qint64, qint64)> handler)
{
    m_progress = std::move(handler);
}

void Background::cancel()
{
    for (const auto &state : m_running)
        state->cancel();
    m_running.clear();
    ++m_generation;
    m_busy = false;
}

void Background::launch(std::function<void(BackgroundJob &)> run, std::function<void()> deliver,
                        std::function<void(const QString &)> failed)
{
    // Only the latest work counts; the one before stops where it is.
    cancel();
    const quint64 generation = ++m_generation;
    m_busy = true;

    auto state = std::make_shared<BackgroundJob::State>();
    state->receiver = this;
    state->generation = generation;
    m_running.push_back(state);

    QString openError;
    try {
        // Opened here first, so the file and its tables exist before a worker reads it.
        DBHelper::database();
        state->path = DBHelper::databasePath();
        state->engine = DBHelper::engine();
        RowCursor::direct(); // answered on this thread, whose connection it asks
    } catch (const DbError &e) {
        openError = e.text();
    }

    auto outcome = std::make_shared<std::optional<QString>>(); // the error text, if any
    auto complete = [generation, state, deliver = std::move(deliver), failed = std::move(failed),
                     outcome](Background *runner) {
        runner->finished(state.get());
        if (generation != runner->m_generation || state->cancelled)
            return;
        runner->m_busy = false;
        if (*outcome) {
            if (failed)
                failed(**outcome);
        } else if (deliver) {
            deliver();
        }
    };

    if (!openError.isEmpty()) {
        *outcome = openError;
        state->post(std::move(complete));
        return;
    }

    pool()->start([state, run = std::move(run), outcome, complete = std::move(complete)]() mutable {
        bool cancelled = false;
        {
            BackgroundJob job(state);
            try {
                run(job);
            } catch (const JobCancelled &) {
                cancelled = true;
            } catch (const DbError &e) {
                *outcome = e.text();
            } catch (const std::exception &e) {
                *outcome = QString::fromUtf8(e.what());
            }
            cancelled = cancelled || state->cancelled;
        }
        if (!cancelled)
            state->post(std::move(complete));
    });
}

void Background::finished(const BackgroundJob::State *state)
{
    std::erase_if(m_running, [state](const auto &s) { return s.get() == state; });
}

void Background::reportProgress(quint64 generation, qint64 done, qint64 total)
{
    if (generation == m_generation && m_busy && m_progress)
        m_progress(done, total);
}
