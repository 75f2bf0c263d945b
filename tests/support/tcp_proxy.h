#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A relay on loopback between the program and its server, which a test can cut and mend to play
// a server that goes away (stopped, restarted, cable out) without touching the server itself,
// and which can break a connection exactly at a COMMIT. Runs on a thread of its own, so it keeps
// relaying while the test's thread waits inside a statement. Connections must not be encrypted
// (PGSSLMODE=disable) for it to see a COMMIT go by.
class TcpProxy {
public:
    // How the next COMMIT sent through the relay is treated.
    enum class AtCommit {
        Pass,       // relayed as anything else
        DropBefore, // the connection closes before the COMMIT reaches the server: nothing stored
        LoseAnswer, // the COMMIT reaches the server and is done; its answer is dropped and the
                    // connection closes, so the client cannot know
    };

    TcpProxy(const QString &targetHost, int targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    // The loopback port to connect to.
    int port() const { return m_port; }
    // Closes every relayed connection and refuses new ones, as a server that is away.
    void cut();
    // Accepts and relays connections again.
    void mend();
    void breakAtNextCommit(AtCommit how);
    // Whether the COMMIT armed by breakAtNextCommit() has been met and its connection broken.
    bool commitBroken() const { return m_commitBroken; }

private:
    struct Pair;
    void run();
    void wake();

    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::string m_targetHost;
    int m_targetPort = 0;
    std::mutex m_mutex;
    bool m_cut = false;
    bool m_cutPending = false;
    AtCommit m_atCommit = AtCommit::Pass;
    std::atomic<bool> m_commitBroken{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
