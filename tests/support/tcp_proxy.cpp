/*
 * Relays TCP between a loopback port and a target server on one background thread, and can cut
 * every connection or break one at a COMMIT. The public methods only change flags under m_mutex
 * and then write a byte to the wake pipe, so run() leaves poll() and reads the new state on its
 * next turn. Each accepted client gets its own server connection, kept as a Pair. run() polls the
 * wake pipe, the listening socket and both ends of every Pair, and copies what arrives to the
 * other end. A closed Pair is marked by client -1 and removed at the start of the next turn.
 */
#include "tcp_proxy.h"

#include <QByteArray>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

struct TcpProxy::Pair {
    int client = -1;
    int server = -1;
    bool swallow = false; // the COMMIT went on: its answer is dropped, then both ends close

    // Closes both ends and marks them -1. The loop in run() then skips the Pair for the rest of
    // this turn and erases it on the next one.
    void close()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
        client = server = -1;
    }
};

namespace {

int connectTo(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // AF_UNSPEC lets the host resolve to IPv6 or IPv4 addresses. Each address is tried in turn and
    // the first that connects is kept; the result is -1 when none does.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

bool sendAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a vanished peer give an error instead of SIGPIPE ending the test
        // process. send may take only part of the data, hence the loop.
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

} // namespace

TcpProxy::TcpProxy(const QString &targetHost, int targetPort)
    : m_targetHost(targetHost.isEmpty() ? std::string("localhost") : targetHost.toStdString())
    , m_targetPort(targetPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for any free port, which getsockname() reads back below.
    address.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listen, 64) != 0)
        throw std::runtime_error("the relay cannot listen on loopback");
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The pipe lets other threads interrupt poll(): a byte written to m_wake[1] makes m_wake[0]
    // readable.
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("the relay cannot make its wake-up pipe");
    // The thread starts last, once every field it reads has been set.
    m_thread = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy()
{
    // m_stop is set before the wake, so the woken loop sees it at its while test and returns. The
    // sockets are closed only after join(), when run() no longer uses them.
    m_stop = true;
    wake();
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void TcpProxy::wake()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
}

void TcpProxy::cut()
{
    {
        std::lock_guard lock(m_mutex);
        m_cut = true;
        // m_cut refuses new connections until mend(). m_cutPending is a one-shot order to close
        // the connections already relayed, and run() clears it once that is done.
        m_cutPending = true;
    }
    wake();
}

void TcpProxy::mend()
{
    {
        std::lock_guard lock(m_mutex);
        m_cut = false;
    }
    wake();
}

void TcpProxy::breakAtNextCommit(AtCommit how)
{
    {
        std::lock_guard lock(m_mutex);
        m_atCommit = how;
        // Re-arming clears the earlier outcome, so commitBroken() reports only on this COMMIT.
        m_commitBroken = false;
    }
    wake();
}

void TcpProxy::run()
{
    // COMMIT as a simple query carries its text with a closing zero byte.
    static const QByteArray kCommit("COMMIT", 7);
    std::vector<Pair> pairs;
    char buffer[65536];
    while (!m_stop) {
        {
            std::lock_guard lock(m_mutex);
            if (m_cutPending) {
                for (Pair &p : pairs)
                    p.close();
                m_cutPending = false;
            }
        }
        // Closed Pairs are erased before fds is built, which keeps fds[2 + 2*i] and fds[2 + 2*i +
        // 1] lined up with pairs[i].
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair &p) { return p.client < 0; }),
                    pairs.end());
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // poll returns at least once a second, so m_stop is checked even when no traffic or wake
        // byte arrives. A failed poll simply starts a new turn.
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char drained[64];
            // Up to 64 wake bytes are drained at once. Any left over keep the pipe readable and
            // only cause an extra turn.
            [[maybe_unused]] const ssize_t n = ::read(m_wake[0], drained, sizeof drained);
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            bool refuse = false;
            {
                std::lock_guard lock(m_mutex);
                refuse = m_cut;
            }
            // While cut, the client is accepted and closed at once, so it sees its connection drop
            // rather than wait in the backlog.
            const int server = client >= 0 && !refuse ? connectTo(m_targetHost, m_targetPort) : -1;
            if (client >= 0 && server < 0) {
                ::close(client);
            } else if (client >= 0) {
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                pairs.push_back({client, server, false});
            }
        }
        // A Pair accepted during this turn has no entry in fds yet. The size check stops before
        // it, and it is polled from the next turn on.
        for (size_t i = 0; i < pairs.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
            Pair &p = pairs[i];
            if (p.client < 0)
                continue;
            const pollfd &fromClient = fds[2 + 2 * i];
            const pollfd &fromServer = fds[2 + 2 * i + 1];
            if (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    p.close();
                    continue;
                }
                AtCommit how = AtCommit::Pass;
                if (QByteArray::fromRawData(buffer, n).contains(kCommit)) {
                    std::lock_guard lock(m_mutex);
                    // exchange() disarms the break under the lock, so only the first chunk holding
                    // the COMMIT after breakAtNextCommit() is affected.
                    how = std::exchange(m_atCommit, AtCommit::Pass);
                }
                if (how == AtCommit::DropBefore) {
                    // The chunk holding the COMMIT is dropped together with the connection, so the
                    // server never receives it.
                    p.close();
                    m_commitBroken = true;
                    continue;
                }
                if (how == AtCommit::LoseAnswer)
                    p.swallow = true;
                if (!sendAll(p.server, buffer, n)) {
                    p.close();
                    continue;
                }
            }
            if (fromServer.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                if (n <= 0 || p.swallow) {
                    // The server has answered the COMMIT, so it is done; the client never hears.
                    if (p.swallow)
                        m_commitBroken = true;
                    p.close();
                    continue;
                }
                if (!sendAll(p.client, buffer, n))
                    p.close();
            }
        }
    }
    for (Pair &p : pairs)
        p.close();
}
