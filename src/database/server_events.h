#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Engine;
class QThread;
class QTimer;
class ServerListener;

// Hears, on the window thread, that a counter (or any other program) committed a change to the
// products or the materials on the server, so that open screens can show the new figures. The
// server itself announces every committed change of those tables (see
// Engine::createChangeNotices); this keeps one connection of its own listening for it.
//
// That connection lives on a thread of its own: opening it, or finding a server that went away,
// can take as long as the connect timeout, and the window never waits for it. When it breaks, it
// is opened again every second until the server answers; what was announced meanwhile is lost,
// so coming back is told as a change of everything. One that stops answering altogether (a
// network gone silent) is given up after a few seconds and a new one opened beside it.
class ServerEvents : public QObject {
    Q_OBJECT
public:
    // The channel the server announces changes on; the message names the table.
    static const char *const kChannel;

    // Starts listening at once (server engines only; a file has no one else to hear from).
    explicit ServerEvents(std::shared_ptr<const Engine> engine, QObject *parent = nullptr);
    ~ServerEvents() override;

    // The one the program runs with, or null (a file, or not started yet).
    static ServerEvents *current();

    // Whether the listening connection is up now.
    bool isListening() const { return m_listening; }
    // The server's process serving the listening connection (0 while it is down).
    qint64 serverPid() const { return m_pid; }

signals:
    // `table` changed on the server; empty when anything may have changed.
    void changed(const QString &table);
    // The listening connection broke (or could not be opened) / is back after that.
    void connectionLost();
    void connectionBack();
    // Listening, the first time or again after a break.
    void listening();

private:
    void startListener(bool afterBreak);
    void giveUpListener();

    std::shared_ptr<const Engine> m_engine;
    QThread *m_thread = nullptr;
    ServerListener *m_listener = nullptr;
    QTimer *m_watchdog;
    QElapsedTimer m_sinceAnswer;
    bool m_listening = false;
    qint64 m_pid = 0;
};

// A screen's re-read when the server says a table it shows changed. The first notice starts a
// short window; every notice within it comes to the one re-read at its end, so a burst of sales
// costs one read and a figure is still on screen well within a second. Does nothing where there
// is no ServerEvents (a file): nothing changes there behind the screen's back.
class ChangeWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kWindowMs = 200;

    ChangeWatch(QStringList tables, std::function<void()> reread, QObject *parent);

    // How many re-reads the notices have asked for so far.
    int rereads() const { return m_rereads; }

private:
    void noticed(const QString &table);

    QStringList m_tables;
    std::function<void()> m_reread;
    QTimer *m_timer;
    int m_rereads = 0;
};
