/*
 * Sends a bill to a receipt printer over TCP or by writing to a device file, and keeps the printer
 * choice as one JSON value in the settings store. print loads the settings and either hands the
 * bill to the system print dialog or checks them, builds the printer commands and passes them to
 * sendAside. sendAside runs send on a worker thread while the window waits without taking input.
 * send checks the settings again and picks sendToHost or sendToDevice, each bounded by one
 * deadline for the whole job; every failure is thrown as std::runtime_error carrying a message for
 * the operator.
 */
#include "printing/receipt_printer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <memory>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ReceiptPrinter {

namespace {

const QString kKey = QStringLiteral("receipt_printer");

[[noreturn]] void fail(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

// The seconds are printed as a double, so 5000 ms reads "5" and 2500 ms reads "2.5".
QString noAnswer(const Settings &s, int timeoutMs)
{
    return QStringLiteral("The receipt printer %1 did not answer within %2 seconds")
        .arg(s.describe())
        .arg(timeoutMs / 1000.0);
}

// DLE EOT 4, the paper sensor: a well-formed answer has bits 1 and 4 set and 0 and 7 clear;
// bits 5 and 6 say the paper has run out.
constexpr char kPaperStatus[] = {0x10, 0x04, 0x04};
// Mask 0x93 keeps bits 0, 1, 4 and 7, which must come out as 0x12 (only 1 and 4 set): 0x12 passes,
// and so does 0x72, which paperOut then reads as out of paper.
bool isPaperStatus(uchar b)
{
    return (b & 0x93) == 0x12;
}
bool paperOut(uchar b)
{
    return (b & 0x60) == 0x60;
}

// One deadline covers connecting, the paper check, writing and closing; left() gives what remains
// of it, never negative, so each wait only takes the time still unspent.
void sendToHost(const QByteArray &bytes, const Settings &s, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const auto left = [&] { return int(std::max<qint64>(0, deadline.remainingTime())); };
    QTcpSocket socket;
    socket.connectToHost(s.host.trimmed(), quint16(s.port));
    if (!socket.waitForConnected(left())) {
        // A timeout is reported first, so that a connect which ran out of time reads as "did not
        // answer" rather than as a generic failure.
        if (socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
            fail(noAnswer(s, timeoutMs));
        if (socket.error() == QAbstractSocket::ConnectionRefusedError)
            fail(QStringLiteral("The receipt printer %1 refused the connection").arg(s.describe()));
        fail(QStringLiteral("The receipt printer %1 cannot be reached: %2").arg(s.describe(), socket.errorString()));
    }
    socket.write(kPaperStatus, sizeof kPaperStatus);
    socket.flush();
    // The paper check waits at most kStatusWaitMs; a printer that does not answer, or answers with
    // a byte not shaped like a status, still gets the bill. Only the first byte of the answer is
    // judged.
    if (socket.waitForReadyRead(std::min(kStatusWaitMs, left()))) {
        const QByteArray answer = socket.readAll();
        const uchar b = uchar(answer.front());
        if (isPaperStatus(b) && paperOut(b))
            fail(QStringLiteral("The receipt printer %1 is out of paper").arg(s.describe()));
    }
    socket.write(bytes);
    // A slow printer may take the bill in pieces; each pass waits for more to be written until the
    // deadline ends.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left()))
            fail(deadline.hasExpired() ? noAnswer(s, timeoutMs)
                                       : QStringLiteral("The receipt printer %1 stopped taking the bill: %2")
                                             .arg(s.describe(), socket.errorString()));
    }
    // The close gets at most 200 ms more, and its outcome is not checked: the bill has already
    // been written.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(std::min(200, left()));
}

// The operator names a device; it is opened for writing as it is, never created, never run.
QString devicePathProblem(const QString &path)
{
    // Checks run in order, and the first one that fails gives the message; an empty result means
    // the path is usable.
    if (path.trimmed().isEmpty())
        return QStringLiteral("Enter the printer's device file, such as /dev/usb/lp0");
    if (path != path.trimmed() || path.contains(QLatin1Char('\n')) || path.startsWith(QLatin1Char('|')))
        return QStringLiteral("The device file must be a plain path, such as /dev/usb/lp0");
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("The device file must be a full path, such as /dev/usb/lp0");
    return {};
}

void sendToDevice(const QByteArray &bytes, const Settings &s, int timeoutMs)
{
    if (const QString why = devicePathProblem(s.device); !why.isEmpty())
        fail(why);
#ifdef Q_OS_UNIX
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray path = QFile::encodeName(s.device);
    // No O_CREAT: a mistyped path must not leave a file behind. Non-blocking, so that a printer
    // that stops taking data cannot hold the print beyond its time.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // errno is copied at once, since building the message could change it.
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT)
            fail(QStringLiteral("The printer device %1 does not exist").arg(s.device));
        if (e == EISDIR)
            fail(QStringLiteral("%1 is not a printer device").arg(s.device));
        if (e == EACCES || e == EPERM)
            fail(QStringLiteral("The printer device %1 cannot be written (no permission)").arg(s.device));
        fail(QStringLiteral("The printer device %1 cannot be opened: %2")
                 .arg(s.device, QString::fromLocal8Bit(std::strerror(e))));
    }
    // Closes the descriptor on every way out of this function, including each fail.
    const auto closer = std::unique_ptr<int, void (*)(int *)>(new int(fd), [](int *f) {
        ::close(*f);
        delete f;
    });
    // Checked on what was opened, so nothing can be swapped in between the check and the write.
    struct stat st {};
    // Only character devices and regular files are taken; a directory, pipe or socket is refused.
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISREG(st.st_mode)))
        fail(QStringLiteral("%1 is not a printer device").arg(s.device));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // An interrupted write is retried. EAGAIN means the device is full for now, so the loop
        // polls for room with the remaining time; a poll that times out ends the print.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            fail(QStringLiteral("The printer device %1 failed: %2")
                     .arg(s.device, QString::fromLocal8Bit(std::strerror(errno))));
        pollfd p{fd, POLLOUT, 0};
        if (deadline.hasExpired() || ::poll(&p, 1, int(deadline.remainingTime())) == 0)
            fail(noAnswer(s, timeoutMs));
    }
#else
    // Here there is no deadline: the write blocks for as long as the device takes, and
    // ExistingOnly still keeps a mistyped path from creating a file.
    Q_UNUSED(timeoutMs);
    QFile file(s.device);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
        fail(QStringLiteral("The printer device %1 cannot be opened: %2").arg(s.device, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("The printer device %1 failed: %2").arg(s.device, file.errorString()));
#endif
}

} // namespace

EscPos::Options Settings::options() const
{
    EscPos::Options o;
    // Any paper width goes through columnsForPaper; feedLines keeps the EscPos default of 4.
    o.columns = EscPos::columnsForPaper(paperMm);
    o.cut = cut;
    o.openDrawer = openDrawer;
    o.drawerPin = drawerPin;
    o.pulseOnMs = pulseOnMs;
    o.pulseOffMs = pulseOffMs;
    return o;
}

QString Settings::describe() const
{
    return network ? host.trimmed() + QLatin1Char(':') + QString::number(port) : device;
}

// A missing value gives the defaults. An unreadable one parses as an empty object, so each field
// falls back on its own, except host and device, which become empty. A paper width other than 58
// becomes 80, a drawer pin other than 5 becomes 2, and the pulse times are taken as stored and
// left for problem to check.
Settings load()
{
    Settings s;
    const std::optional<QString> stored = SettingsStore::value(kKey);
    if (!stored)
        return s;
    const QJsonObject o = QJsonDocument::fromJson(stored->toUtf8()).object();
    s.direct = o.value(QStringLiteral("direct")).toBool(s.direct);
    s.network = o.value(QStringLiteral("connection")).toString() != QLatin1String("device");
    s.host = o.value(QStringLiteral("host")).toString();
    s.port = o.value(QStringLiteral("port")).toInt(s.port);
    s.device = o.value(QStringLiteral("device")).toString();
    s.paperMm = o.value(QStringLiteral("paper_mm")).toInt(s.paperMm) == 58 ? 58 : 80;
    s.cut = o.value(QStringLiteral("cut")).toBool(s.cut);
    s.openDrawer = o.value(QStringLiteral("drawer")).toBool(s.openDrawer);
    s.drawerPin = o.value(QStringLiteral("drawer_pin")).toInt(s.drawerPin) == 5 ? 5 : 2;
    s.pulseOnMs = o.value(QStringLiteral("pulse_on_ms")).toInt(s.pulseOnMs);
    s.pulseOffMs = o.value(QStringLiteral("pulse_off_ms")).toInt(s.pulseOffMs);
    return s;
}

SettingsStore::Written save(const Settings &s)
{
    // One value, so that the choice is stored whole or not at all.
    const QJsonObject o{
        {QStringLiteral("direct"), s.direct},
        {QStringLiteral("connection"), s.network ? QStringLiteral("network") : QStringLiteral("device")},
        {QStringLiteral("host"), s.host.trimmed()},
        {QStringLiteral("port"), s.port},
        {QStringLiteral("device"), s.device},
        {QStringLiteral("paper_mm"), s.paperMm},
        {QStringLiteral("cut"), s.cut},
        {QStringLiteral("drawer"), s.openDrawer},
        {QStringLiteral("drawer_pin"), s.drawerPin},
        {QStringLiteral("pulse_on_ms"), s.pulseOnMs},
        {QStringLiteral("pulse_off_ms"), s.pulseOffMs}};
    return SettingsStore::setValue(kKey, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// Returns the first problem found, or an empty string; the pulse times matter only when the drawer
// is to be opened.
QString problem(const Settings &s)
{
    if (s.network) {
        if (s.host.trimmed().isEmpty())
            return QStringLiteral("Enter the receipt printer's host");
        if (s.port < 1 || s.port > 65535)
            return QStringLiteral("The port must be a number from 1 to 65535");
    } else if (const QString why = devicePathProblem(s.device); !why.isEmpty()) {
        return why;
    }
    if (s.openDrawer && !pulseUsable(s.pulseOnMs, s.pulseOffMs))
        return QStringLiteral("The drawer pulse times must be from 2 to 510 ms");
    return {};
}

bool pulseUsable(int onMs, int offMs)
{
    // 2 to 510 ms is 1 to 255 in the command's 2 ms units (pulseUnits gives 1 for 2 ms and 255 for
    // 510 ms).
    return onMs >= 2 && onMs <= 510 && offMs >= 2 && offMs <= 510;
}

void send(const QByteArray &bytes, const Settings &settings, int timeoutMs)
{
    if (const QString why = problem(settings); !why.isEmpty())
        fail(why);
    if (settings.network)
        sendToHost(bytes, settings, timeoutMs);
    else
        sendToDevice(bytes, settings, timeoutMs);
}

// The result lives in a shared object held by both sides, so the worker can still write to it if
// the window stops waiting first; the bytes and settings are captured by value.
void sendAside(const QByteArray &bytes, const Settings &settings)
{
    struct Outcome {
        bool done = false;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread *worker = QThread::create([outcome, bytes, settings] {
        try {
            send(bytes, settings);
        } catch (const std::exception &e) {
            outcome->error = QString::fromUtf8(e.what());
        }
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // The thread deletes itself once it has finished, so nothing here has to outlive it.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The worker's own deadline ends it; this one only keeps the window from waiting on a
    // system call that overruns it.
    QTimer::singleShot(kTimeoutMs + 500, &loop, &QEventLoop::quit);
    worker->start();
    // Input waits meanwhile, so that nothing on the screen can start a second print or save.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Read only once the worker is done with it ("finished" comes just before it is).
    if (!worker->wait(QDeadlineTimer(200)))
        fail(noAnswer(settings, kTimeoutMs));
    if (!outcome->error.isEmpty())
        fail(outcome->error);
}

bool print(QWidget *parent, const Receipt::Data &data)
{
    const Settings settings = load();
    if (!settings.direct)
        return Receipt::print(parent, data);
    // The settings are checked before the bytes are built, so an unusable choice fails without
    // drawing anything.
    if (const QString why = problem(settings); !why.isEmpty())
        fail(why);
    sendAside(EscPos::bill(data, settings.options()), settings);
    return true;
}

} // namespace ReceiptPrinter
