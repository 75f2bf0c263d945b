#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Engine;
class QThreadPool;

// Thrown inside background work once it has been cancelled (see BackgroundJob::checkCancelled).
class JobCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "Cancelled"; }
};

// A connection of its own to the canteen database (the same engine as the program's own
// connection; `path` is the file where that is SQLite), opened read-only in the thread that makes it
// and closed when it goes: a QSqlDatabase belongs to the thread that opened it, and every write
// stays on the user-interface thread's one connection.
class WorkerConnection {
public:
    explicit WorkerConnection(const QString &path);
    WorkerConnection(const std::shared_ptr<const Engine> &engine, const QString &path);
    ~WorkerConnection();
    WorkerConnection(const WorkerConnection &) = delete;
    WorkerConnection &operator=(const WorkerConnection &) = delete;

    QSqlDatabase database() const;

private:
    QString m_name;
};

// What a piece of background work sees: its own connection (opened on first use), whether it was
// cancelled, and a way to report progress to the screen.
class BackgroundJob {
public:
    struct State;
    explicit BackgroundJob(std::shared_ptr<State> state);
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    // Throws DbError when the file cannot be opened.
    QSqlDatabase db();
    bool isCancelled() const;
    // Throws JobCancelled once the work has been cancelled.
    void checkCancelled() const;
    // `done` of `total`; passed on to the screen at most every 50 ms (and always at the end).
    void progress(qint64 done, qint64 total, bool force = false);

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<WorkerConnection> m_connection;
    qint64 m_lastReport = -1;
};

// Runs a screen's slow reads and exports on a worker thread. Owned by the screen (its QObject
// parent): a result is handed back only while the screen still exists and only for the latest
// work started on this runner; starting new work cancels the one before. The runner's end (the
// screen was left) cancels its work without waiting for it: a statement under way is
// interrupted, and the result is dropped.
class Background : public QObject {
    Q_OBJECT
public:
    explicit Background(QObject *parent);
    ~Background() override;

    // `work` runs on a worker thread; `done` (with its result) or `failed` (with the error's text)
    // runs later on this thread, unless cancelled, replaced or the runner is gone.
    template <typename T>
    void start(std::function<T(BackgroundJob &)> work, std::function<void(T)> done,
               std::function<void(const QString &)> failed = {})
    {
        auto result = std::make_shared<std::optional<T>>();
        launch([work = std::move(work), result](BackgroundJob &job) { result->emplace(work(job)); },
               [done = std::move(done), result] {
                   if (done)
                       done(std::move(**result));
               },
               std::move(failed));
    }

    // Reported progress of the latest work, on this thread.
    void setProgressHandler(std::function<void(qint64 done, qint64 total)> handler);

    // True from start() until the latest work has been handed back, has failed or was cancelled.
    bool isBusy() const { return m_busy; }
    // Cancels the latest work: nothing of it is handed back.
    void cancel();

    // Waits until no background work runs anywhere (tests, benchmarks, the end of the program).
    static void waitForIdle();
    static QThreadPool *pool();

private:
    friend class BackgroundJob;
    void launch(std::function<void(BackgroundJob &)> run, std::function<void()> deliver,
                std::function<void(const QString &)> failed);
    void finished(const BackgroundJob::State *state);
    void reportProgress(quint64 generation, qint64 done, qint64 total);

    quint64 m_generation = 0;
    bool m_busy = false;
    std::function<void(qint64, qint64)> m_progress;
    std::vector<std::shared_ptr<BackgroundJob::State>> m_running;
};
