// A 10-line bill straight to a receipt printer on loopback: the bytes sent and the time from the
// "Submit & Print" click (save, commit, layout, send) to the last byte arriving at the printer.
// Targets: under 20 ms and under 2 KB for a text-only bill.
//
//   bench_escpos [runs]
#include "MyApp.h"
#include "database/db_helper.h"
#include "pages/invoice_entry_page.h"
#include "printing/escpos.h"
#include "printing/receipt_printer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A printer on loopback: answers the paper status, then reads until the sender closes and keeps
// the moment its last byte came in.
class LoopbackPrinter {
public:
    // Binds to port 0 on loopback so the system picks a free port, then reads the chosen port back
    // with getsockname; len serves as the input size for bind and as the in/out size for
    // getsockname.
    LoopbackPrinter()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), len);
        ::listen(m_listener, 8);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The serving thread starts only after the socket is listening and m_port is set, so a
        // connection can never arrive before setup is done.
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackPrinter()
    {
        // Shutting down the listener makes a blocked accept fail, so serve returns; join still
        // waits for any connection that is being read to close.
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    quint16 port() const { return m_port; }
    // Waits for the next bill to arrive whole; its size and the time of its last byte.
    std::pair<std::size_t, Clock::time_point> next()
    {
        // m_done counts bills the serving thread has finished and m_taken counts those already
        // returned, so this polls every 50 µs until a new one is finished.
        while (m_done.load() == m_taken)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ++m_taken;
        // m_bytes and m_last are written before the atomic increment of m_done, so once the new
        // count is seen, their values belong to that bill.
        return {m_bytes, m_last};
    }

private:
    void serve()
    {
        while (!m_stop) {
            // Handles one connection at a time; a failed accept, as after shutdown, ends the
            // thread.
            const int c = ::accept(m_listener, nullptr, nullptr);
            if (c < 0)
                return;
            std::size_t bytes = 0;
            Clock::time_point last;
            char buffer[4096];
            bool answered = false;
            for (;;) {
                const ssize_t n = ::read(c, buffer, sizeof buffer);
                // A read of zero means the sender closed and the bill is complete; a negative read
                // also ends it.
                if (n <= 0)
                    break;
                // Updated on every chunk, so it ends as the arrival time of the final chunk.
                last = Clock::now();
                bytes += std::size_t(n);
                // Once the 3-byte status request is in, replies with one status byte, only once
                // per connection.
                if (!answered && bytes >= 3) {
                    const char ready = 0x12;
                    if (::write(c, &ready, 1) != 1)
                        break;
                    answered = true;
                }
            }
            ::close(c);
            m_bytes = bytes - 3; // the status request is not the bill
            m_last = last;
            // Incremented last, so next() sees the finished size and time.
            ++m_done;
        }
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_done{0};
    // Touched only by the main thread in next().
    int m_taken = 0;
    std::size_t m_bytes = 0;
    Clock::time_point m_last;
};

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the caller is kept; otherwise the window runs offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // HOME and the XDG folders point into a temporary directory, so settings and data go to a
    // scratch place that is removed at exit.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QApplication::setApplicationName(QStringLiteral("CanteenBench"));
    QApplication app(argc, argv);
    MyApp::setUp(app);
    // Defaults to 30 timed runs; a non-numeric or non-positive argument gives 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    LoopbackPrinter printer;
    ReceiptPrinter::Settings settings;
    settings.direct = true;
    settings.host = QStringLiteral("127.0.0.1");
    // Points the receipt printer at the port the loopback printer was given.
    settings.port = printer.port();
    if (!ReceiptPrinter::save(settings)) {
        std::fprintf(stderr, "bench_escpos: cannot store the printer setting\n");
        return 1;
    }
    const QStringList names = {"Samosa",      "Masala Tea", "Idli", "Vada",   "Plain Dosa",
                               "Masala Dosa", "Coffee",     "Upma", "Pongal", "Special Paneer Butter Masala Thali"};
    for (const QString &name : names)
        DBHelper::insertProduct(
            {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), 1e6}, {QStringLiteral("price"), 12.5}});

    auto *page = new InvoiceEntryPage;
    page->resize(1280, 800);
    page->show();
    QApplication::processEvents();

    std::vector<double> ms;
    std::size_t bytes = 0;
    // Runs runs + 3 bills; with 30 runs that is 33 bills and 30 timings.
    for (int r = 0; r < runs + 3; ++r) {
        for (int i = 0; i < names.size(); ++i) {
            page->productInput()->setText(names[i]);
            // Quantities cycle 1, 2, 3 across the ten lines.
            page->qtyInput()->setText(QString::number(i % 3 + 1));
            page->addButton()->click();
        }
        QApplication::processEvents();
        // All ten lines must be on the bill before the clock starts.
        if (page->currentBill().size() != names.size()) {
            std::fprintf(stderr, "bench_escpos: the bill has %d lines\n", int(page->currentBill().size()));
            return 1;
        }
        const Clock::time_point start = Clock::now();
        page->submitButton()->click();
        // Blocks until the serving thread has seen the connection close.
        const auto [size, last] = printer.next();
        // An empty bill after submitting shows it was committed and cleared.
        if (!page->currentBill().isEmpty()) {
            std::fprintf(stderr, "bench_escpos: the bill was not printed\n");
            return 1;
        }
        // Keeps the size from the last run only.
        bytes = size;
        if (r >= 3) // the first few warm up fonts, statements and the connection path
            ms.push_back(std::chrono::duration<double, std::milli>(last - start).count());
        QApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    // With an even count this takes the upper middle: 30 sorted times give index 15.
    const double median = ms[ms.size() / 2];
    std::printf("10-line bill, Submit & Print to the last byte on loopback (%d runs): median %.2f ms, "
                "min %.2f ms, max %.2f ms (target < 20 ms: %s)\n",
                runs, median, ms.front(), ms.back(), median < 20 ? "met" : "MISSED");
    std::printf("bytes of the bill: %zu (target < 2048: %s)\n", bytes, bytes < 2048 ? "met" : "MISSED");
    delete page;
    // Exits 0 only when both the time and the size targets are met.
    return median < 20 && bytes < 2048 ? 0 : 1;
}
