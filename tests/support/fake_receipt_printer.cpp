/*
 * Reads receipt-printer command bytes into a PrintedPage and serves a fake printer on a loopback
 * TCP port. Reader walks the bytes one command at a time: step dispatches on the first byte to
 * text, line feed, ESC, GS or DLE handling, and each handler either consumes its bytes, records an
 * error stamped with the offset, or returns false when the bytes end mid-command.
 * FakeReceiptPrinter runs a QTcpServer on its own thread; each connection re-reads all it has
 * received to find status requests and answers the new ones, while every byte also goes into a
 * mutex-guarded record that the test thread reads. SilentPort fills a listening socket's backlog
 * so that further connects get no answer.
 */
#include "fake_receipt_printer.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Code page 437 from 0x80, written out here on its own so that the reader does not borrow the
// writer's table.
const QString &upper437()
{
    // step() indexes this table by byte minus 0x80 for every byte from 0x80 up, so it needs one
    // entry per byte through 0xFF, in byte order.
    static const QString table =
        QString::fromUtf16(u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                           u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
    return table;
}

// One-shot parser over a borrowed array: m_in is a reference, so the bytes must outlive the
// Reader, as they do when readPrinterBytes builds and uses it within one expression.
class Reader {
public:
    Reader(const QByteArray &bytes, int columns)
        : m_in(bytes)
        , m_columns(columns)
    {
    }

    PrintedPage read()
    {
        while (m_at < m_in.size() && m_page.error.isEmpty()) {
            const qsizetype start = m_at;
            // A false step with no error means the bytes stopped inside a command: the page is
            // marked incomplete and m_at goes back to that command's start.
            if (!step()) {
                if (m_page.error.isEmpty()) {
                    m_page.incomplete = true;
                    m_at = start;
                }
                break;
            }
        }
        // Text still waiting at the end never met a line feed; it is reported as an error, not as
        // a printed line, unless an earlier error already stands.
        if (!m_line.isEmpty() && m_page.error.isEmpty())
            m_page.error = QStringLiteral("text never printed (no line feed): ") + m_line;
        return m_page;
    }

private:
    bool have(qsizetype n) const { return m_at + n <= m_in.size(); }
    uchar at(qsizetype i) const { return uchar(m_in[m_at + i]); }
    // The offset is m_at at the time of the call; for a line refused in printLine after LF, that
    // is just past the LF.
    void refuse(const QString &what) { m_page.error = QStringLiteral("offset %1: %2").arg(m_at).arg(what); }

    void printLine()
    {
        const int columns = m_columns;
        if (m_line.size() > columns) {
            refuse(
                QStringLiteral("line of %1 characters on %2 columns: %3").arg(m_line.size()).arg(columns).arg(m_line));
            return;
        }
        QString shown = m_line;
        // Example on 48 columns with a 10-character line: centre pads (48 - 10) / 2 = 19 spaces,
        // right pads 38; the trailing blanks are then chopped, so only leading padding stays.
        if (m_align == 1)
            shown = QString((columns - m_line.size()) / 2, QLatin1Char(' ')) + m_line;
        else if (m_align == 2)
            shown = QString(columns - m_line.size(), QLatin1Char(' ')) + m_line;
        while (shown.endsWith(QLatin1Char(' ')))
            shown.chop(1);
        // The index is taken before the append, so it is the position this line gets; blank lines
        // are never listed as bold.
        if (m_bold && !m_line.trimmed().isEmpty())
            m_page.boldLines.append(int(m_page.lines.size()));
        m_page.lines.append(shown);
        m_line.clear();
    }

    // One command or character; false when refused or when the bytes end inside a command.
    bool step()
    {
        const uchar c = at(0);
        if (c == 0x0A) {
            ++m_at;
            printLine();
            return m_page.error.isEmpty();
        }
        // Printable ASCII is taken as is and bytes from 0x80 go through the table; 0x7F and the
        // other control bytes fall through to the checks below.
        if ((c >= 0x20 && c < 0x7F) || c >= 0x80) {
            if (!m_codePageSet) {
                refuse(QStringLiteral("text before a code page was chosen"));
                return false;
            }
            m_line += c < 0x80 ? QChar(c) : upper437().at(c - 0x80);
            ++m_at;
            return true;
        }
        if (c == 0x1B)
            return escape();
        if (c == 0x1D)
            return groupSeparator();
        // DLE EOT n is recorded as "status n"; the server only answers n = 4.
        if (c == 0x10) {
            if (!have(3))
                return false;
            if (at(1) != 0x04 || at(2) < 1 || at(2) > 4) {
                refuse(QStringLiteral("unknown DLE sequence"));
                return false;
            }
            m_page.commands.append(QStringLiteral("status %1").arg(at(2)));
            m_at += 3;
            return true;
        }
        refuse(QStringLiteral("unknown control byte 0x%1").arg(c, 2, 16, QLatin1Char('0')));
        return false;
    }

    bool escape()
    {
        if (!have(2))
            return false;
        const uchar op = at(1);
        // Resets alignment and bold, but not the code page choice, so text after an init still
        // needs no new ESC t.
        if (op == '@') {
            m_page.commands.append(QStringLiteral("init"));
            m_align = 0;
            m_bold = false;
            m_at += 2;
            return true;
        }
        // One argument byte for t, a, E and d, three for p (pin, on time, off time); any other
        // letter is unknown.
        const int args = op == 't' || op == 'a' || op == 'E' || op == 'd' ? 1 : op == 'p' ? 3 : -1;
        if (args < 0) {
            refuse(QStringLiteral("unknown ESC 0x%1").arg(op, 2, 16, QLatin1Char('0')));
            return false;
        }
        if (!have(2 + args))
            return false;
        const uchar n = at(2);
        if (op == 't') {
            if (n != 0) {
                refuse(QStringLiteral("code page %1 is not read here").arg(n));
                return false;
            }
            m_codePageSet = true;
            m_page.commands.append(QStringLiteral("code page 437"));
        } else if (op == 'a') {
            // Accepts 0, 1, 2 and 48, 49, 50; n % 48 maps both sets to 0 to 2, so 49 means centre.
            if (n > 2 && (n < 48 || n > 50)) {
                refuse(QStringLiteral("alignment %1").arg(n));
                return false;
            }
            if (!m_line.isEmpty()) {
                refuse(QStringLiteral("alignment changed inside a line"));
                return false;
            }
            m_align = n % 48;
        } else if (op == 'E') {
            if (n > 1) {
                refuse(QStringLiteral("emphasis %1").arg(n));
                return false;
            }
            m_bold = n == 1;
        } else if (op == 'd') {
            // Advances on its own and returns early, because printLine may refuse and then the
            // shared advance below must not run. Pending text prints first, then n empty lines
            // follow even when nothing was pending.
            m_at += 3;
            if (!m_line.isEmpty())
                printLine();
            for (int i = 0; i < n; ++i)
                m_page.lines.append(QString());
            m_page.commands.append(QStringLiteral("feed %1").arg(n));
            return m_page.error.isEmpty();
        } else if (op == 'p') {
            const uchar t1 = at(3), t2 = at(4);
            // Pin 2 for 0 or 48, pin 5 otherwise; the off time is the larger of the two, so t1 =
            // 13, t2 = 125 gives "pulse pin 2 on 26 ms off 250 ms", and t2 below t1 reports the on
            // time again.
            if (n != 0 && n != 1 && n != 48 && n != 49) {
                refuse(QStringLiteral("drawer pin %1").arg(n));
                return false;
            }
            m_page.commands.append(QStringLiteral("pulse pin %1 on %2 ms off %3 ms")
                                       .arg(n % 48 == 0 ? 2 : 5)
                                       .arg(t1 * 2)
                                       .arg(std::max(t1, t2) * 2));
        }
        // Shared advance for t, a, E and p: the two command bytes plus their arguments.
        m_at += 2 + args;
        return true;
    }

    bool groupSeparator()
    {
        if (!have(2))
            return false;
        const uchar op = at(1);
        if (op == '!') {
            if (!have(3))
                return false;
            // Only sizes 0 and 1 are accepted; the size is not recorded on the page.
            if (at(2) > 1) {
                refuse(QStringLiteral("character size 0x%1").arg(at(2), 2, 16, QLatin1Char('0')));
                return false;
            }
            m_at += 3;
            return true;
        }
        if (op == 'V') {
            if (!have(3))
                return false;
            const uchar m = at(2);
            // Both the plain and the ASCII digit forms are accepted, and m % 48 == 0 picks the
            // full cut.
            if (m == 0 || m == 48 || m == 1 || m == 49) {
                if (!m_line.isEmpty()) {
                    refuse(QStringLiteral("cut with text not printed"));
                    return false;
                }
                m_page.commands.append(m % 48 == 0 ? QStringLiteral("cut full") : QStringLiteral("cut partial"));
                m_at += 3;
                return true;
            }
            if (m == 65 || m == 66) {
                // Modes 65 and 66 carry one more byte, the feed count.
                if (!have(4))
                    return false;
                m_page.commands.append(
                    QStringLiteral("feed %1 then cut %2").arg(at(3)).arg(m == 65 ? "full" : "partial"));
                m_at += 4;
                return true;
            }
            refuse(QStringLiteral("cut mode %1").arg(m));
            return false;
        }
        if (op == 'v') {
            if (!have(8))
                return false;
            // at(2) must be the ASCII digit '0' and at(3) the mode byte 0.
            if (at(2) != '0' || at(3) != 0) {
                refuse(QStringLiteral("raster image mode"));
                return false;
            }
            // Width in bytes and height in rows, each as low byte then high byte: 48, 0 is 48
            // bytes, 384 dots, within the 576 dots of 48 columns.
            const int rowBytes = at(4) | (at(5) << 8);
            const int rows = at(6) | (at(7) << 8);
            if (rowBytes * 8 > m_columns * 12 || rowBytes == 0 || rows == 0) {
                refuse(QStringLiteral("raster image %1 dots wide on %2 dots").arg(rowBytes * 8).arg(m_columns * 12));
                return false;
            }
            if (!m_line.isEmpty()) {
                refuse(QStringLiteral("raster image inside a line of text"));
                return false;
            }
            // The whole image data must be present before anything is copied; otherwise the
            // command counts as incomplete.
            if (!have(8 + qsizetype(rowBytes) * rows))
                return false;
            QImage image(rowBytes * 8, rows, QImage::Format_Mono);
            // Index 0 is white and 1 black, so set bits print black; rows are copied byte for
            // byte, and Format_Mono reads each byte high bit first.
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            for (int y = 0; y < rows; ++y)
                std::memcpy(image.scanLine(y), m_in.constData() + m_at + 8 + y * rowBytes, size_t(rowBytes));
            m_page.pictures.append(image);
            // A placeholder line keeps the picture's place among the text lines.
            m_page.lines.append(QStringLiteral("[picture %1 x %2]").arg(rowBytes * 8).arg(rows));
            m_at += 8 + qsizetype(rowBytes) * rows;
            return true;
        }
        refuse(QStringLiteral("unknown GS 0x%1").arg(op, 2, 16, QLatin1Char('0')));
        return false;
    }

    const QByteArray &m_in;
    int m_columns;
    // Read position in m_in; every handler advances it past what it consumed.
    qsizetype m_at = 0;
    PrintedPage m_page;
    QString m_line;
    // 0 left, 1 centre, 2 right, as reduced from the ESC a argument.
    int m_align = 0;
    bool m_bold = false;
    // Set by ESC t 0 and never cleared, not even by ESC @.
    bool m_codePageSet = false;
};

} // namespace

PrintedPage readPrinterBytes(const QByteArray &bytes, int columns)
{
    return Reader(bytes, columns).read();
}

// Held by the printer object and by the server's handlers through shared_ptr; the mutex guards
// every field, since the server thread writes and the test thread reads.
struct FakeReceiptPrinter::Shared {
    mutable QMutex mutex;
    QByteArray received;
    int connections = 0;
    Status status = Status::Ready;
};

FakeReceiptPrinter::FakeReceiptPrinter(int columns)
    : m_shared(std::make_shared<Shared>())
    , m_thread(new QThread)
    , m_columns(columns)
{
    // Its own thread, so that it answers while the test's thread waits on a print.
    m_thread->start();
    // The context object lives on the server thread and parents the server; the thread's finished
    // signal deletes it, and the server with it.
    auto *context = new QObject;
    context->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, context, &QObject::deleteLater);
    auto shared = m_shared;
    // BlockingQueuedConnection makes the constructor wait until the server is listening and m_port
    // is set, so port() is valid on return.
    QMetaObject::invokeMethod(
        context,
        [this, context, shared, columns] {
            auto *server = new QTcpServer(context);
            // Port 0 lets the system pick a free port, read back on the next line.
            server->listen(QHostAddress::LocalHost, 0);
            m_port = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, server, [server, shared, columns] {
                // Takes every connection waiting, since one signal can stand for several.
                while (QTcpSocket *socket = server->nextPendingConnection()) {
                    {
                        QMutexLocker lock(&shared->mutex);
                        ++shared->connections;
                    }
                    // The buffer holds this connection's bytes only, and answered counts the
                    // replies already sent on it.
                    auto buffer = std::make_shared<QByteArray>();
                    auto answered = std::make_shared<int>(0);
                    QObject::connect(
                        socket, &QTcpSocket::readyRead, socket, [socket, shared, buffer, answered, columns] {
                            const QByteArray bytes = socket->readAll();
                            buffer->append(bytes);
                            Status status;
                            {
                                QMutexLocker lock(&shared->mutex);
                                shared->received.append(bytes);
                                status = shared->status;
                            }
                            // Re-reads all bytes so far on each arrival; only requests beyond
                            // *answered get a reply, so each status 4 is answered once even when
                            // it arrives split over several reads.
                            const PrintedPage read = readPrinterBytes(*buffer, columns);
                            const int asked = int(read.commands.count(QStringLiteral("status 4")));
                            for (; *answered < asked; ++*answered) {
                                // The count also moves while Silent, so requests made then never
                                // get a late reply after the status changes.
                                if (status != Status::Silent)
                                    socket->write(QByteArray(1, status == Status::PaperOut ? char(0x72) : char(0x12)));
                            }
                        });
                    // The socket is deleted on disconnect, which drops its handlers and the
                    // buffers they hold.
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

FakeReceiptPrinter::~FakeReceiptPrinter()
{
    // The thread stops before the shared record goes away; the server is deleted through the
    // context when the thread finishes.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void FakeReceiptPrinter::setStatus(Status status)
{
    // Takes effect from the next arrival of bytes, since each read takes the status once.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->status = status;
}

QByteArray FakeReceiptPrinter::received() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->received;
}

int FakeReceiptPrinter::connections() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->connections;
}

SilentPort::SilentPort()
{
    // Binds loopback with port 0 so the system picks the port, listens with a backlog of 0, then
    // reads the chosen port back.
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
    ::listen(m_listener, 0);
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Connections that are never accepted fill the queue; the next one then waits unanswered.
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, so a connect that cannot complete does not stall the constructor.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        m_fillers.append(filler);
    }
    // Pauses so the non-blocking connects can settle into the queue before the port is used.
    QThread::msleep(100);
}

SilentPort::~SilentPort()
{
    // Closing the fillers and the listener frees the port and its queue.
    for (int f : std::as_const(m_fillers))
        ::close(f);
    ::close(m_listener);
}
