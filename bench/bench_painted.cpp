// Every report screen on a big database (made by gen_history), timed from the operator's click to
// the moment its list has been PAINTED with the rows asked for: opening the screen, and a date
// filter or month switch where the screen has one. Beside each, the longest time the window stood
// still (probed every 10 ms) and the least-work floor: the bare SQLite C API read of exactly the
// rows painted (the first screenful, through the same index), nothing more. At the end, one
// month of the invoice report is exported and the peak memory of the whole run is printed.
//
//   bench_painted <file.db> [screen ...]     screens: invoices purchases uploads materials balance stock
//
// Lines starting with "@" are for bench/run_scale.sh: "@ <key> <value>".
#include "painted.h"

#include "core/balance_sheet.h"
#include "core/clock.h"
#include "core/upload_history.h"
#include "pages/balance_sheet_page.h"
#include "pages/daily_product_upload_history_page.h"
#include "pages/invoice_report_page.h"
#include "pages/purchase_report_page.h"
#include "pages/raw_material_page.h"
#include "pages/stock_page.h"
#include "widgets/date_pickers.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
constexpr double kTargetMs = 50;

// Results go to the console saved at start: some screens write a line of their own per load.
FILE *g_out = stdout;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Figure {
    QString key; // for the side-by-side table
    QString what;
    std::vector<double> times; // ms, one per run; negative when nothing was painted
    double gap = 0;
    double floor = 0;
    int rows = 0; // rows painted (in sight)
};

QList<Figure> g_figures;

void record(Figure f)
{
    const bool painted = std::none_of(f.times.begin(), f.times.end(), [](double t) { return t < 0; });
    const double med = painted ? median(f.times) : -1;
    const double best = painted ? *std::min_element(f.times.begin(), f.times.end()) : -1;
    const bool met = painted && med < kTargetMs && f.gap < kTargetMs;
    std::fprintf(g_out, "%-40s %8.1f %8.1f %8.2f %6.2f %8.1f %5d  < %.0f ms, gap < %.0f ms %s\n", qPrintable(f.what),
                 med, best, f.floor, f.floor > 0 && med > 0 ? med / f.floor : 0.0, f.gap, f.rows, kTargetMs, kTargetMs,
                 painted ? (met ? "met" : "MISSED") : "MISSED (never painted)");
    std::fprintf(g_out, "@ %s.ms %.2f\n@ %s.gap %.2f\n@ %s.floor %.3f\n", qPrintable(f.key), med, qPrintable(f.key),
                 f.gap, qPrintable(f.key), f.floor);
    std::fflush(g_out);
    g_figures.append(std::move(f));
}

void header(const char *screen)
{
    std::fprintf(g_out, "\n%s\n%-40s %8s %8s %8s %6s %8s %5s  %s\n", screen, "step (click to painted)", "median",
                 "best", "floor", "ratio", "gap", "rows", "target");
}

// The floor: the statement stepped with the C API, only the painted columns read, each value
// touched once. Best of several runs, in ms.
double floorOf(const bench::RawDb &raw, const QByteArray &sql, const QVariantList &params, std::vector<int> texts,
               std::vector<int> numbers)
{
    static volatile qint64 sink = 0;
    return bench::bestOf(kRuns, [&] {
        qint64 touched = 0;
        raw.step(sql.constData(), params, [&](sqlite3_stmt *st) {
            for (int c : texts) {
                const unsigned char *t = sqlite3_column_text(st, c);
                touched += t ? sqlite3_column_bytes(st, c) + *t : 0;
            }
            for (int c : numbers)
                touched += qint64(sqlite3_column_double(st, c));
        });
        sink = sink + touched;
    });
}

// Closes `page` (if any) and lets its deletion happen, as leaving a screen does.
void leave(bench::Session &session, QWidget *&page)
{
    if (!page)
        return;
    session.window()->close(page);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page = nullptr;
    QApplication::processEvents();
}

// Opens a new `Page` kRuns times (after one untimed opening), each timed until its list is painted
// with rows; the last one stays open.
template <typename Page>
Figure openPainted(bench::Session &session, bench::PaintedProbe &probe, Page *&page, const QString &key,
                   const QString &what, const std::function<void(Page *)> &afterMake = {})
{
    Figure f{key, what, {}, 0, 0, 0};
    QWidget *current = nullptr;
    for (int i = 0; i <= kRuns; ++i) {
        leave(session, current);
        page = nullptr;
        double gap = 0;
        const double ms = probe.run(
            [&] {
                page = new Page;
                current = page;
                session.window()->stack(page);
                if (afterMake)
                    afterMake(page);
            },
            [&] { return bench::mainView(page); }, false, &gap);
        if (i == 0)
            continue; // the first opening of the process also pays for fonts and styles
        f.times.push_back(ms);
        f.gap = std::max(f.gap, gap);
    }
    f.rows = bench::visibleRows(bench::mainView(page));
    return f;
}

// Waits (untimed) until the list of `page` has settled after a change made by `act`.
void settle(bench::PaintedProbe &probe, QWidget *page, const std::function<void()> &act)
{
    double gap = 0;
    probe.run(
        act, [&] { return bench::mainView(page); }, true, &gap, 120000);
}

// The first and last day of the month before the one of `newest`.
std::pair<QDate, QDate> monthBefore(const QDate &newest)
{
    const QDate start = QDate(newest.year(), newest.month(), 1).addMonths(-1);
    return {start, start.addMonths(1).addDays(-1)};
}

QDate newestDay(const QString &sql)
{
    const auto row = DBHelper::selectOne(sql);
    return row ? QDate::fromJulianDay(row->value(QStringLiteral("d")).toLongLong()) : QDate();
}

// The invoice or purchase report: open, then From and To set to one month through the date boxes.
template <typename Page>
void datedReport(bench::Session &session, bench::PaintedProbe &probe, const bench::RawDb &raw, const char *key,
                 const char *title, const QString &table, const QByteArray &columns, const QByteArray &hidden,
                 std::vector<int> texts, std::vector<int> numbers)
{
    header(title);
    const QDate newest = newestDay(QStringLiteral("SELECT max(day) AS d FROM ") + table);
    if (!newest.isValid()) {
        std::fprintf(g_out, "no dated rows in %s\n", qPrintable(table));
        return;
    }
    const auto [from, to] = monthBefore(newest);
    Page *page = nullptr;
    Figure open = openPainted<Page>(session, probe, page, QString::fromLatin1(key) + QStringLiteral(".open"),
                                    QStringLiteral("open the screen"));
    const QByteArray firstScreen =
        "SELECT " + columns + " FROM " + table.toUtf8() + " WHERE " + hidden + " ORDER BY id DESC LIMIT ?";
    open.floor = floorOf(raw, firstScreen, {open.rows}, texts, numbers);
    record(open);

    // Newest first through the day index: in a file whose ids grow with the days (as saving makes
    // them), the same rows the list shows first, found without passing over newer days.
    const QByteArray monthScreen = "SELECT " + columns + " FROM " + table.toUtf8() + " INDEXED BY " + table.toUtf8()
                                   + "_by_day WHERE day BETWEEN ? AND ? AND " + hidden
                                   + " ORDER BY day DESC, id DESC LIMIT ?";
    const auto pick = [&](const QString &box, const QDate &day, double *gap) {
        DatePicker::setTestHandler([day](const DatePicker::Request &) { return std::optional<QDate>(day); });
        const double ms =
            probe.run([&] { bench::dateBox(page, box)->click(); }, [&] { return bench::mainView(page); }, true, gap);
        DatePicker::clearTestHandler();
        return ms;
    };
    Figure fromBox{
        QString::fromLatin1(key) + QStringLiteral(".from"), QStringLiteral("From: first of a month"), {}, 0, 0, 0};
    Figure toBox{
        QString::fromLatin1(key) + QStringLiteral(".to"), QStringLiteral("To: last of that month"), {}, 0, 0, 0};
    for (int i = 0; i < kRuns; ++i) {
        settle(probe, page, [&] { bench::action(page, QStringLiteral("Clear Filter"))->click(); });
        double gap = 0;
        fromBox.times.push_back(pick(QStringLiteral("From"), from, &gap));
        fromBox.gap = std::max(fromBox.gap, gap);
        toBox.times.push_back(pick(QStringLiteral("To"), to, &gap));
        toBox.gap = std::max(toBox.gap, gap);
    }
    fromBox.rows = toBox.rows = bench::visibleRows(bench::mainView(page));
    fromBox.floor = floorOf(raw, monthScreen, {from.toJulianDay(), newest.toJulianDay(), fromBox.rows}, texts, numbers);
    toBox.floor = floorOf(raw, monthScreen, {from.toJulianDay(), to.toJulianDay(), toBox.rows}, texts, numbers);
    record(fromBox);
    record(toBox);
    settle(probe, page, [&] { bench::action(page, QStringLiteral("Clear Filter"))->click(); });
    QWidget *w = page;
    leave(session, w);
}

void uploads(bench::Session &session, bench::PaintedProbe &probe, const bench::RawDb &raw)
{
    header("Upload History (production)");
    const QDate newest = newestDay(QStringLiteral("SELECT max(day) AS d FROM product_history"));
    if (!newest.isValid())
        return;
    const auto [from, to] = monthBefore(newest);
    DailyProductUploadHistoryPage *page = nullptr;
    Figure open = openPainted<DailyProductUploadHistoryPage>(session, probe, page, QStringLiteral("uploads.open"),
                                                             QStringLiteral("open the screen"));
    const auto all = uploadhistory::historyStatement(std::nullopt);
    const auto month = uploadhistory::historyStatement(std::make_pair(from, to));
    open.floor = floorOf(raw, all.sql.toUtf8() + " LIMIT ?", {open.rows}, {2, 3}, {1});
    record(open);

    DateRangePicker::setTestHandler([from, to](const DateRangePicker::Request &) {
        return std::optional<DateRangePicker::Range>(DateRangePicker::Range{from, to});
    });
    const auto filterButton = [&]() -> QPushButton * {
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (b->accessibleName() == QLatin1String("Filter by Date") || b->text() == QLatin1String("Filter by Date"))
                return b;
        return nullptr;
    };
    Figure choose{QStringLiteral("uploads.filter"), QStringLiteral("choose a one-month range"), {}, 0, 0, 0};
    for (int i = 0; filterButton() && i < kRuns; ++i) {
        // A fresh screen with every entry (untimed), then the month.
        if (i > 0) {
            QWidget *w = page;
            leave(session, w);
            page = new DailyProductUploadHistoryPage;
            settle(probe, page, [&] { session.window()->stack(page); });
        }
        QPushButton *filter = filterButton();
        double gap = 0;
        choose.times.push_back(probe.run([&] { filter->click(); }, [&] { return bench::mainView(page); }, true, &gap));
        choose.gap = std::max(choose.gap, gap);
    }
    DateRangePicker::clearTestHandler();
    choose.rows = bench::visibleRows(bench::mainView(page));
    choose.floor = floorOf(raw, month.sql.toUtf8() + " LIMIT ?", month.params + QVariantList{choose.rows}, {2, 3}, {1});
    if (choose.times.empty())
        std::fprintf(g_out, "no \"Filter by Date\" button found\n");
    else
        record(choose);
    QWidget *w = page;
    leave(session, w);
}

void materials(bench::Session &session, bench::PaintedProbe &probe, const bench::RawDb &raw)
{
    header("Raw material history");
    RawMaterialPage *page = nullptr;
    Figure open = openPainted<RawMaterialPage>(session, probe, page, QStringLiteral("materials.open"),
                                               QStringLiteral("open the screen (materials)"));
    open.floor =
        floorOf(raw, "SELECT material, qty, unit FROM materials ORDER BY id DESC LIMIT ?", {open.rows}, {0, 2}, {1});
    record(open);
    // The history tab, chosen at once after the screen opens, as an operator looking for it does.
    Figure history{QStringLiteral("materials.history"), QStringLiteral("open, then the history tab"), {}, 0, 0, 0};
    QWidget *current = page;
    for (int i = 0; i < kRuns; ++i) {
        leave(session, current);
        page = nullptr;
        double gap = 0;
        history.times.push_back(probe.run(
            [&] {
                page = new RawMaterialPage;
                current = page;
                session.window()->stack(page);
                for (QTabWidget *tabs : page->findChildren<QTabWidget *>())
                    for (int t = 0; t < tabs->count(); ++t)
                        if (tabs->tabText(t).contains(QLatin1String("History")))
                            tabs->setCurrentIndex(t);
            },
            [&] { return bench::mainView(page); }, false, &gap));
        history.gap = std::max(history.gap, gap);
    }
    history.rows = bench::visibleRows(bench::mainView(page));
    history.floor = floorOf(raw, "SELECT date, item_name, qty, unit FROM ingredients ORDER BY date DESC LIMIT ?",
                            {history.rows}, {0, 1, 3}, {2});
    record(history);
    leave(session, current);
}

void balanceSheet(bench::Session &session, bench::PaintedProbe &probe, const bench::RawDb &raw)
{
    header("Balance sheet");
    const QDate newest = newestDay(QStringLiteral("SELECT max(day) AS d FROM invoices"));
    if (!newest.isValid())
        return;
    // The screen opens on the month of "today": the newest month of the file.
    Clock::pin(QDateTime(QDate(newest.year(), newest.month(), 1), QTime(12, 0)));
    const balance::YearMonth openMonth{newest.year(), newest.month()};
    const balance::YearMonth other =
        openMonth.month > 1 ? balance::YearMonth{openMonth.year, openMonth.month - 1} : openMonth;
    BalanceSheetPage *page = nullptr;
    Figure open = openPainted<BalanceSheetPage>(session, probe, page, QStringLiteral("balance.open"),
                                                QStringLiteral("open the screen"));
    // What is painted: the first screenful of the month's invoices and the three totals.
    const auto monthFloor = [&](balance::YearMonth m, int rows) {
        const auto [first, last] = balance::daysOf(m);
        return floorOf(raw,
                       "SELECT invoice_no, date, total_amount FROM invoices WHERE day BETWEEN ? AND ?"
                       " ORDER BY id LIMIT ?",
                       {first, last, rows}, {0, 1}, {2})
               + floorOf(raw, "SELECT total(total_amount) FROM invoices WHERE day BETWEEN ? AND ?", {first, last}, {},
                         {0})
               + floorOf(raw, "SELECT total(amount) FROM expenses WHERE expense_day BETWEEN ? AND ?", {first, last}, {},
                         {0});
    };
    open.floor = monthFloor(openMonth, open.rows);
    record(open);

    Figure flip{QStringLiteral("balance.switch"), QStringLiteral("switch month (there and back)"), {}, 0, 0, 0};
    QComboBox *box = nullptr;
    for (QComboBox *b : page->findChildren<QComboBox *>())
        if (b->accessibleName() == QLatin1String("Month"))
            box = b;
    for (int i = 0; box && i < kRuns; ++i) {
        for (int month : {other.month, openMonth.month}) {
            double gap = 0;
            flip.times.push_back(probe.run(
                [&] {
                    box->setCurrentIndex(month - 1);
                    emit box->activated(month - 1);
                },
                [&] { return bench::mainView(page); }, true, &gap));
            flip.gap = std::max(flip.gap, gap);
        }
    }
    flip.rows = bench::visibleRows(bench::mainView(page));
    flip.floor = monthFloor(other, flip.rows);
    record(flip);
    QWidget *w = page;
    leave(session, w);
    Clock::unpin();
}

void stock(bench::Session &session, bench::PaintedProbe &probe, const bench::RawDb &raw)
{
    header("Stock report");
    StockPage *page = nullptr;
    Figure open =
        openPainted<StockPage>(session, probe, page, QStringLiteral("stock.open"), QStringLiteral("open the screen"));
    open.floor = floorOf(raw, "SELECT product_name, qty, price FROM products ORDER BY id DESC LIMIT ?", {open.rows},
                         {0}, {1, 2});
    record(open);
    QWidget *w = page;
    leave(session, w);
}

// The memory of the whole program: every screen above, then a month of invoices exported from the
// invoice report, all in this one process.
void exportMonth(bench::Session &session, bench::PaintedProbe &probe)
{
    const QDate newest = newestDay(QStringLiteral("SELECT max(day) AS d FROM invoices"));
    if (!newest.isValid())
        return;
    const auto [from, to] = monthBefore(newest);
    InvoiceReportPage *page = new InvoiceReportPage;
    settle(probe, page, [&] { session.window()->stack(page); });
    for (const auto &[box, day] : {std::pair{QStringLiteral("From"), from}, {QStringLiteral("To"), to}}) {
        DatePicker::setTestHandler([day](const DatePicker::Request &) { return std::optional<QDate>(day); });
        settle(probe, page, [&] { bench::dateBox(page, box)->click(); });
    }
    DatePicker::clearTestHandler();
    const QDir downloads(session.downloads());
    bench::action(page, QStringLiteral("Export to Excel"))->click();
    QElapsedTimer limit;
    limit.start();
    // Done when a workbook has been written and nothing else is left in the folder.
    const auto written = [&] {
        const QStringList all = downloads.entryList(QDir::Files | QDir::Hidden);
        return !all.isEmpty() && all.size() == downloads.entryList({QStringLiteral("*.xlsx")}, QDir::Files).size();
    };
    while (!written() && limit.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    const QStringList files = downloads.entryList({QStringLiteral("*.xlsx")}, QDir::Files);
    std::fprintf(
        g_out, "\ninvoice report export of %s to %s: %s\n", qPrintable(from.toString("dd/MM/yyyy")),
        qPrintable(to.toString("dd/MM/yyyy")),
        files.isEmpty()
            ? "NOT written"
            : qPrintable(files.first()
                         + QStringLiteral(", %1 bytes").arg(QFileInfo(downloads.filePath(files.first())).size())));
    QWidget *w = page;
    leave(session, w);
}

} // namespace

int main(int argc, char **argv)
{
    // Some screens print a line per load; the figures keep the console to themselves.
    std::fflush(stdout);
    const int console = dup(STDOUT_FILENO);
    g_out = fdopen(console, "w");
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);

    bench::Session session(argc, argv, "bench_painted");
    if (!session.ready())
        return 2;
    QStringList only = QCoreApplication::arguments().mid(2);
    const auto wanted = [&](const char *name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    const bench::RawDb raw(session.path());
    // Everything read once untimed, so that the file is in the system's cache for every figure.
    for (const char *table : {"invoices", "purchases", "product_history", "ingredients", "expenses", "products"})
        raw.step(QByteArray("SELECT count(*) FROM ").append(table).constData());
    const qint64 invoices =
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoices"))->value("n").toLongLong();
    std::fprintf(g_out, "database: %s, %lld invoices; window 1280 x 800; %d runs after one untimed opening\n",
                 qPrintable(session.path()), invoices, kRuns);
    std::fprintf(g_out, "floor: the bare C API read of the rows painted (first screenful, same index), best of %d\n",
                 kRuns);
    session.window();
    bench::PaintedProbe probe;

    if (wanted("invoices"))
        datedReport<InvoiceReportPage>(session, probe, raw, "invoices", "Invoice report", QStringLiteral("invoices"),
                                       "invoice_no, date, total_amount", "status IS NOT 'close' AND date <> ''", {0, 1},
                                       {2});
    if (wanted("purchases"))
        datedReport<PurchaseReportPage>(session, probe, raw, "purchases", "Purchase report",
                                        QStringLiteral("purchases"), "supplier_name, date", "1", {0, 1}, {});
    if (wanted("uploads"))
        uploads(session, probe, raw);
    if (wanted("materials"))
        materials(session, probe, raw);
    if (wanted("balance"))
        balanceSheet(session, probe, raw);
    if (wanted("stock"))
        stock(session, probe, raw);
    if (wanted("invoices"))
        exportMonth(session, probe);

    bool allMet = true;
    for (const Figure &f : g_figures) {
        const double med = median(f.times);
        allMet = allMet && med >= 0 && med < kTargetMs && f.gap < kTargetMs
                 && std::none_of(f.times.begin(), f.times.end(), [](double t) { return t < 0; });
    }
    const double peak = bench::peakRssMiB();
    std::fprintf(g_out,
                 "\npeak memory of the whole run (every screen above and a month's export): %.1f MiB"
                 " (target < 200 MiB) %s\n@ memory.peakMiB %.1f\n",
                 peak, peak < 200 ? "met" : "MISSED", peak);
    std::fflush(g_out);
    return allMet && peak < 200 ? 0 : 1;
}
