#pragma once

#include <QObject>
#include <QThread>
#include <memory>

class Engine;

// Whether the server can be reached, as the window thread knows it. While it is away every save on
// the window's connection is refused at once (DBHelper::serverAway); when the watch finds it
// again, the window's connection is opened anew and back() is said. Lives on the window thread;
// on a file it never changes.
class ServerState : public QObject {
    Q_OBJECT
public:
    static ServerState *instance();

    bool away() const;
    // The server went away (a statement of the window's connection found it broken, or the
    // watch could not reach it). Said once until it is back.
    void markLost();
    // The watch reached the server: while away, the window's connection is opened again (a
    // failure leaves it away for the next look) and back() is said.
    void markReachable();

signals:
    void lost();
    void back();

private:
    explicit ServerState(QObject *parent = nullptr);
};

// Looks at the server every `intervalMs` on a thread and a connection of its own, so the window
// never waits for a network that does not answer: a statement that fails or a connection that
// closes says the server is away; a connection that opens again says it is reachable. The
// verdicts go to ServerState on the window thread. Nothing is watched on a file.
class ServerWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    explicit ServerWatch(std::shared_ptr<const Engine> engine, int intervalMs = kIntervalMs, QObject *parent = nullptr);
    ~ServerWatch() override;

private:
    QThread m_thread;
};
