// Speed on a database server that holds years of history: the invoice report's first paint (its
// count and first page), a one-month filter of it, and saving a 10-line bill. Each beside its
// floor measured in the same run: the same statements sent with the bare client library (libpq)
// on a connection of its own, nothing of Qt or of the program in between.
//
//   bench_server [postgresql://user@host:port/dbname] [--runs N] [--bills N]
//
// Without an address the client library's PG* variables (or PGSERVICE) name the server, as for
// the program itself. The database must already hold a canteen (for instance a five-year file
// copied to the server); nothing is created. The save is timed on real bills: the bills the
// bench saves are deleted again at the end, and the ten products it sells get their stock back,
// so the history is left as it was found.
#include "MyApp.h"
#include "core/bill.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/background.h"
#include "database/day_columns.h"
#include "database/db_error.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "database/invoice_store.h"
#include "pages/invoice_report_page.h"
#include "pages/invoice_rows.h"
#include "pages/paged_rows.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <limits>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_server: %s\n", qPrintable(what));
    std::exit(2);
}

struct Stats {
    double median = 0;
    double min = 0;
};

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

double millisSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The client library's connection string for `a`; what is left out it takes from its own
// environment, as the program's connection does.
QByteArray connectionString(const ServerAddress &a)
{
    const auto quoted = [](const QString &v) {
        QString q = v;
        q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        q.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + q + QLatin1Char('\'');
    };
    QStringList parts;
    if (!a.host.isEmpty())
        parts << QStringLiteral("host=") + quoted(a.host);
    if (a.port > 0)
        parts << QStringLiteral("port=") + QString::number(a.port);
    if (!a.dbname.isEmpty())
        parts << QStringLiteral("dbname=") + quoted(a.dbname);
    if (!a.user.isEmpty())
        parts << QStringLiteral("user=") + quoted(a.user);
    if (!a.service.isEmpty())
        parts << QStringLiteral("service=") + quoted(a.service);
    return parts.join(QLatin1Char(' ')).toUtf8();
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The floor's own connection: statements sent with PQexecParams (parameters as text), one
// round trip each, every value of a returned row touched once.
class Pq {
public:
    explicit Pq(const QByteArray &conninfo)
        : m_conn(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(QStringLiteral("the server cannot be reached: ") + QString::fromUtf8(PQerrorMessage(m_conn)));
    }
    ~Pq() { PQfinish(m_conn); }
    Pq(const Pq &) = delete;
    Pq &operator=(const Pq &) = delete;

    Result exec(const char *sql, const std::vector<QByteArray> &params = {}) const
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        Result r(PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0), PQclear);
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            fail(QStringLiteral("floor statement failed: ") + QString::fromUtf8(PQerrorMessage(m_conn)) + sql);
        touch(r.get());
        return r;
    }

private:
    static void touch(const PGresult *r)
    {
        qint64 sum = 0;
        const int rows = PQntuples(r), columns = PQnfields(r);
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < columns; ++c)
                sum += PQgetlength(r, i, c) + *PQgetvalue(r, i, c);
        s_sink = s_sink + sum;
    }

    PGconn *m_conn;
    static inline volatile qint64 s_sink = 0;
};

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray num(double v)
{
    return QByteArray::number(v, 'g', 17);
}

qint64 integer(const Result &r, int row = 0, int column = 0)
{
    return QByteArray(PQgetvalue(r.get(), row, column)).toLongLong();
}

// A report's first paint on bare libpq: the same statements the list's snapshot and first page
// send, in one read transaction, newest block first until a page is full. Returns the count;
// `rows` gets the number of rows read.
qint64 floorReport(const Pq &pq, const InvoiceRows::Days &days, int *rows)
{
    constexpr qint64 kBlock = 1024;
    const bool bounded = days.from || days.to;
    const QByteArray low = num(days.from ? days.from->toJulianDay() : qint64(0));
    const QByteArray high = num(days.to ? days.to->toJulianDay() : std::numeric_limits<qint64>::max());
    pq.exec("BEGIN");
    const qint64 maxId = integer(pq.exec("SELECT max(id) FROM invoices"));
    const Result blocks =
        bounded ? pq.exec("SELECT block, sum(shown) FROM invoice_tally WHERE day BETWEEN $1 AND $2"
                          " GROUP BY block HAVING sum(shown) > 0 ORDER BY block DESC",
                          {low, high})
                : pq.exec("SELECT block, sum(shown) FROM invoice_tally GROUP BY block HAVING sum(shown) > 0"
                          " ORDER BY block DESC");
    qint64 count = 0;
    for (int b = 0; b < PQntuples(blocks.get()); ++b)
        count += integer(blocks, b, 1);
    int read = 0;
    for (int b = 0; b < PQntuples(blocks.get()) && read < PagedRows::kPageRows; ++b) {
        const qint64 first = integer(blocks, b, 0) * kBlock;
        const std::vector<QByteArray> range{num(first), num(std::min(first + kBlock - 1, maxId))};
        const QByteArray limit = num(qint64(PagedRows::kPageRows - read));
        const Result page =
            bounded ? pq.exec("SELECT id, invoice_no, date, total_amount FROM invoices WHERE id BETWEEN $1 AND $2"
                              " AND status IS DISTINCT FROM 'close' AND date <> '' AND +day BETWEEN $3 AND $4"
                              " ORDER BY id DESC LIMIT $5 OFFSET 0",
                              {range[0], range[1], low, high, limit})
                    : pq.exec("SELECT id, invoice_no, date, total_amount FROM invoices WHERE id BETWEEN $1 AND $2"
                              " AND status IS DISTINCT FROM 'close' AND date <> ''"
                              " ORDER BY id DESC LIMIT $3 OFFSET 0",
                              {range[0], range[1], limit});
        read += PQntuples(page.get());
    }
    pq.exec("COMMIT");
    *rows = read;
    return count;
}

// The same through the program: the snapshot the report's list opens and its first page, on a
// worker's read-only connection. Returns the count; `rows` gets the number of rows read.
qint64 programReport(const QSqlDatabase &db, const InvoiceRows::Days &days, int *rows)
{
    const std::shared_ptr<const PagedSnapshot> snapshot = InvoiceRows::source(days)->open(db);
    *rows = int(snapshot->rows(db, 0, PagedRows::kPageRows).size());
    return snapshot->count();
}

struct Line {
    const char *what;
    Stats program, floor;
    const char *target;
    bool met;
};

void print(const Line &l)
{
    const double ratio = l.program.median / l.floor.median;
    std::printf("  %-40s median %8.2f ms  min %8.2f ms | floor median %8.2f ms  min %8.2f ms | %5.2fx  %s: %s\n",
                l.what, l.program.median, l.program.min, l.floor.median, l.floor.min, ratio, l.target,
                l.met ? "met" : "MISSED");
    QByteArray key = QByteArray("bench_server:") + l.what;
    key.replace(' ', '_');
    std::printf("@ %s_ms %.3f\n@ %s_floor_ms %.3f\n", key.constData(), l.program.median, key.constData(),
                l.floor.median);
}

// A report step timed `runs` times each way, interleaved so both see the same server state.
// `fresh`: each run opens its own connection first, as every load of the screen's worker does.
Line reportStep(const char *what, const Pq &pq, const QByteArray &conninfo, const InvoiceRows::Days &days, int runs,
                bool fresh)
{
    std::vector<double> program, floor;
    std::unique_ptr<WorkerConnection> kept;
    if (!fresh)
        kept = std::make_unique<WorkerConnection>(DBHelper::engine(), QString());
    for (int i = 0; i <= runs; ++i) {
        int programRows = 0, floorRows = 0;
        QElapsedTimer t;
        t.start();
        qint64 programCount = 0;
        if (fresh) {
            const WorkerConnection own(DBHelper::engine(), QString());
            programCount = programReport(own.database(), days, &programRows);
        } else {
            programCount = programReport(kept->database(), days, &programRows);
        }
        const double p = millisSince(t);
        t.restart();
        qint64 floorCount = 0;
        if (fresh) {
            const Pq own(conninfo);
            floorCount = floorReport(own, days, &floorRows);
        } else {
            floorCount = floorReport(pq, days, &floorRows);
        }
        const double f = millisSince(t);
        if (programCount != floorCount || programRows != floorRows)
            fail(QStringLiteral("%1: the program read %2 of %3 rows, the floor %4 of %5")
                     .arg(QLatin1String(what))
                     .arg(programRows)
                     .arg(programCount)
                     .arg(floorRows)
                     .arg(floorCount));
        if (i == 0)
            continue; // the first of each warms the server's cache
        program.push_back(p);
        floor.push_back(f);
    }
    const Stats ps = stats(program), fs = stats(floor);
    return {what, ps, fs, "< 2x floor, < 1 s", ps.median < 2 * fs.median && ps.median < 1000};
}

// The screen itself: the report opened in a window until its list shows the first page, beside
// the floor's first paint on a connection of its own (which the screen's worker opens too).
Line screenStep(const QByteArray &conninfo, int runs)
{
    Navigator window;
    window.resize(1280, 800);
    window.show();
    std::vector<double> program, floor;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer t;
        t.start();
        auto *page = new InvoiceReportPage;
        window.stack(page);
        while (page->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double p = millisSince(t);
        if (page->shownCount() <= 0)
            fail(QStringLiteral("the report opened empty"));
        window.close(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        t.restart();
        int rows = 0;
        {
            const Pq own(conninfo);
            floorReport(own, {}, &rows);
        }
        const double f = millisSince(t);
        if (i == 0)
            continue;
        program.push_back(p);
        floor.push_back(f);
    }
    const Stats ps = stats(program), fs = stats(floor);
    return {"open the report screen", ps, fs, "< 1 s", ps.median < 1000};
}

// Ten of the catalogue's products, two of each on the bill.
bill::Bill tenLineBill(const Pq &pq)
{
    const Result r = pq.exec("SELECT id, product_name, price FROM products ORDER BY id DESC LIMIT 10");
    if (PQntuples(r.get()) < 10)
        fail(QStringLiteral("the catalogue has fewer than ten products"));
    bill::Bill b;
    for (int i = 0; i < 10; ++i) {
        bill::Line line;
        line.productId = integer(r, i, 0);
        line.productName = QString::fromUtf8(PQgetvalue(r.get(), i, 1));
        line.qty = 2;
        line.price = QByteArray(PQgetvalue(r.get(), i, 2)).toDouble();
        line.amount = line.price * 2;
        b.add(line);
    }
    return b;
}

// The save's statements on bare libpq, in one transaction, in the program's order: the bill's
// products locked in id order, the number looked up, the bill inserted (skipped if the number
// is taken meanwhile), then per line its row, the stock read under lock and written.
void floorSave(const Pq &pq, const bill::Bill &b, const QString &invoiceNo, const QString &date, qint64 day,
               qint64 minute)
{
    pq.exec("BEGIN");
    std::vector<qint64> ids;
    for (const bill::Line &line : b.lines())
        ids.push_back(line.productId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const qint64 id : ids)
        pq.exec("SELECT id FROM products WHERE id = $1 FOR UPDATE", {num(id)});
    const QByteArray number = invoiceNo.toUtf8();
    if (PQntuples(pq.exec("SELECT 1 FROM invoices WHERE invoice_no = $1 LIMIT 1", {number}).get()) > 0)
        fail(QStringLiteral("number taken"));
    const Result inserted = pq.exec("INSERT INTO invoices (invoice_no, date, total_amount, day, minute)"
                                    " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (invoice_no) DO NOTHING RETURNING id",
                                    {number, date.toUtf8(), num(b.total()), num(day), num(minute)});
    const QByteArray invoiceId = PQgetvalue(inserted.get(), 0, 0);
    for (const bill::Line &line : b.lines()) {
        pq.exec("INSERT INTO invoice_items (invoice_id, product_name, qty, price, amount) VALUES ($1, $2, $3, $4, $5)",
                {invoiceId, line.productName.toUtf8(), num(double(line.qty)), num(line.price), num(line.amount)});
        const Result stock = pq.exec("SELECT * FROM products WHERE id = $1 LIMIT 1 FOR UPDATE", {num(line.productId)});
        const double left =
            QByteArray(PQgetvalue(stock.get(), 0, PQfnumber(stock.get(), "qty"))).toDouble() - double(line.qty);
        pq.exec("UPDATE products SET qty = $1 WHERE id = $2", {num(left), num(line.productId)});
    }
    pq.exec("COMMIT");
}

// Bills this bench saves carry numbers no counter makes, so they can be found and removed.
constexpr char kBenchNumbers[] = "INV-BENCH-%";

void removeBenchBills(const Pq &pq)
{
    pq.exec("BEGIN");
    pq.exec("DELETE FROM invoice_items WHERE invoice_id IN (SELECT id FROM invoices WHERE invoice_no LIKE $1)",
            {kBenchNumbers});
    pq.exec("DELETE FROM invoices WHERE invoice_no LIKE $1", {kBenchNumbers});
    pq.exec("COMMIT");
}

Line saveStep(const Pq &pq, int bills)
{
    const bill::Bill b = tenLineBill(pq);
    // Stock enough for every bill, given back afterwards.
    std::vector<std::pair<qint64, QByteArray>> stock;
    for (const bill::Line &line : b.lines()) {
        const Result r = pq.exec("SELECT qty FROM products WHERE id = $1", {num(line.productId)});
        stock.emplace_back(line.productId,
                           PQgetisnull(r.get(), 0, 0) ? QByteArray() : QByteArray(PQgetvalue(r.get(), 0, 0)));
        pq.exec("UPDATE products SET qty = 1e12 WHERE id = $1", {num(line.productId)});
    }
    const auto giveBack = [&] {
        removeBenchBills(pq);
        for (const auto &[id, qty] : stock)
            pq.exec("UPDATE products SET qty = $1 WHERE id = $2", {qty, num(id)});
    };
    const QString date = dates::formatInvoiceMoment(Clock::now());
    const qint64 day = DayColumns::dayOfStored(date).toLongLong();
    const qint64 minute = DayColumns::minuteOfInvoice(date).toLongLong();
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    std::vector<double> program, floor;
    try {
        for (int i = 0; i <= bills; ++i) {
            QElapsedTimer t;
            t.start();
            InvoiceStore::save(b, QStringLiteral("INV-BENCH-P%1-%2").arg(run).arg(i), date);
            const double p = millisSince(t);
            t.restart();
            floorSave(pq, b, QStringLiteral("INV-BENCH-F%1-%2").arg(run).arg(i), date, day, minute);
            const double f = millisSince(t);
            if (i == 0)
                continue;
            program.push_back(p);
            floor.push_back(f);
        }
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
    const Stats ps = stats(program), fs = stats(floor);
    return {"save a 10-line bill", ps, fs, "< 2x floor", ps.median < 2 * fs.median};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's settings and folders in a scratch home; the server is named below.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QApplication::setApplicationName(QStringLiteral("CanteenBench"));
    QApplication app(argc, argv);
    MyApp::setUp(app);

    QStringList args = app.arguments().mid(1);
    const auto option = [&args](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        if (at < 0 || at + 1 >= args.size())
            return fallback;
        const int value = args[at + 1].toInt();
        args.remove(at, 2);
        return value > 0 ? value : fallback;
    };
    const int runs = option("--runs", 15);
    const int bills = option("--bills", 30);
    ServerAddress address;
    if (!args.isEmpty()) {
        QString why;
        const std::optional<ServerAddress> given = ServerAddress::fromUrl(args.first(), &why);
        if (!given)
            fail(why);
        address = *given;
    }
    const QByteArray conninfo = connectionString(address);
    const Pq pq(conninfo);

    // Only a database that already holds a canteen: the bench makes nothing.
    {
        const Result holds = pq.exec("SELECT to_regclass('invoices') IS NOT NULL AND to_regclass('schema_version')"
                                     " IS NOT NULL AND to_regclass('invoice_tally') IS NOT NULL");
        if (QByteArray(PQgetvalue(holds.get(), 0, 0)) != "t")
            fail(QStringLiteral("the database holds no canteen of this version: copy one to the server first"));
    }
    removeBenchBills(pq); // left by a run that was stopped
    const qint64 invoices = integer(pq.exec("SELECT count(*) FROM invoices"));
    const qint64 lines = integer(pq.exec("SELECT count(*) FROM invoice_items"));
    if (invoices == 0)
        fail(QStringLiteral("the database holds no bills"));
    const Result version = pq.exec("SELECT current_setting('server_version')");
    std::printf("Server %s, database %s: %lld bills, %lld bill lines\n", PQgetvalue(version.get(), 0, 0),
                qPrintable(address.describe()), invoices, lines);

    DBHelper::useEngine(Engines::postgres(address));
    int code = 0;
    try {
        DBHelper::database();
        // The last whole month of the history.
        const Result newest = pq.exec("SELECT max(day) FROM invoices");
        const QDate last = QDate::fromJulianDay(integer(newest));
        InvoiceRows::Days month;
        month.from = QDate(last.year(), last.month(), 1).addMonths(-1);
        month.to = month.from->addMonths(1).addDays(-1);
        std::printf("Report runs: %d each (median, min); month filtered: %s to %s; bills saved: %d\n\n", runs,
                    qPrintable(month.from->toString(Qt::ISODate)), qPrintable(month.to->toString(Qt::ISODate)), bills);

        std::vector<Line> table;
        table.push_back(reportStep("open the report", pq, conninfo, {}, runs, false));
        table.push_back(reportStep("open the report, new connection", pq, conninfo, {}, runs, true));
        table.push_back(reportStep("one-month filter", pq, conninfo, month, runs, false));
        table.push_back(reportStep("one-month filter, new connection", pq, conninfo, month, runs, true));
        table.push_back(screenStep(conninfo, runs));
        table.push_back(saveStep(pq, bills));
        for (const Line &l : table) {
            print(l);
            if (!l.met)
                code = 1;
        }
    } catch (const DbError &e) {
        removeBenchBills(pq);
        fail(e.text());
    } catch (const std::exception &e) {
        removeBenchBills(pq);
        fail(QString::fromUtf8(e.what()));
    }
    DBHelper::closeForTesting();
    return code;
}
