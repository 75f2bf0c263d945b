// The invoice report on a big database (made by gen_history): opening it, a one-month filter,
// a one-month export and opening one panel, each beside a floor measured in the same run (a bare
// scan of the same rows with QSqlQuery), and the peak memory of the whole program after opening.
//
//   gen_history /tmp/canteen_5y.db && bench_invoice_report /tmp/canteen_5y.db
#include "bench_support.h"

#include "MyApp.h"
#include "pages/invoice_report_page.h"
#include "platform/folders.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"

#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

volatile qint64 g_sink = 0;

// Reads every column of every row, as a screen would.
qint64 scan(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = DBHelper::exec(sql, params);
    const int columns = q.record().count();
    qint64 n = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c) {
            const QVariant v = q.value(c);
            n += v.typeId() == QMetaType::QString ? v.toString().size() : 1;
        }
    }
    g_sink = g_sink + n;
    return n;
}

void settle(InvoiceReportPage *page)
{
    while (page->isLoading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
}

DateBox *box(QWidget *page, const QString &label)
{
    for (DateBox *b : page->findChildren<DateBox *>())
        if (b->label() == label)
            return b;
    return nullptr;
}

QToolButton *action(QWidget *page, const QString &name)
{
    for (QToolButton *b : page->findChildren<QToolButton *>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

struct Result {
    const char *what;
    double page;
    double floor;
    QString target;
    bool met;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MyApp::setUp(app);
    QCoreApplication::setApplicationName(QStringLiteral("CanteenBench"));
    const QString path = app.arguments().value(1);
    if (path.isEmpty() || !bench::useDatabaseFile(path)) {
        std::fprintf(stderr, "usage: bench_invoice_report <database made by gen_history>\n");
        return 2;
    }
    const int runs = 3;
    QList<Result> results;

    // The month to filter and export: the last whole month in the file.
    const auto newest = DBHelper::selectOne(QStringLiteral("SELECT date FROM invoices ORDER BY id DESC LIMIT 1"));
    const QDate lastDay = newest ? QDate::fromString(newest->value("date").toString().left(10), "dd/MM/yyyy") : QDate();
    if (!lastDay.isValid()) {
        std::fprintf(stderr, "no invoices in %s\n", qPrintable(path));
        return 2;
    }
    const QDate monthStart = QDate(lastDay.year(), lastDay.month(), 1).addMonths(-1);
    const QDate monthEnd = monthStart.addMonths(1).addDays(-1);
    const QString monthKey = monthStart.toString(QStringLiteral("MM/yyyy"));
    const auto ids = DBHelper::selectOne(
        QStringLiteral("SELECT min(id) AS lo, max(id) AS hi, count(*) AS n FROM invoices WHERE substr(date, 4, 7) = ?"),
        {monthKey});
    const qint64 lo = ids->value("lo").toLongLong();
    const qint64 hi = ids->value("hi").toLongLong();
    const qint64 total =
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoices"))->value("n").toLongLong();
    std::printf("database: %s, %lld invoices; month %s has %lld\n", qPrintable(path), total, qPrintable(monthKey),
                ids->value("n").toLongLong());

    // Floors first, once untimed so the file is in the system's cache for everyone.
    scan(QStringLiteral("SELECT * FROM invoices ORDER BY id DESC"));
    const double openFloor =
        bench::bestOf(runs, [] { scan(QStringLiteral("SELECT * FROM invoices ORDER BY id DESC")); });

    // Opening: the page's own load, as when the rail entry is chosen.
    auto *window = new Navigator;
    window->resize(1280, 800);
    window->show();
    double firstOpen = 0;
    double peakAfterOpen = 0;
    InvoiceReportPage *page = nullptr;
    std::vector<double> opens;
    for (int i = 0; i < runs; ++i) {
        if (page) {
            window->close(page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        opens.push_back(bench::millis([&] {
            page = new InvoiceReportPage;
            window->stack(page);
            settle(page);
        }));
        if (i == 0) {
            firstOpen = opens.back();
            peakAfterOpen = bench::peakRssMiB();
        }
    }
    const double openPage = *std::min_element(opens.begin(), opens.end());
    results.append({"open the report", openPage, openFloor, QStringLiteral("< 3x floor and < 1500 ms"),
                    openPage < 3 * openFloor && openPage < 1500});
    const int listed = page->shownCount();

    // Filter: one month through the real From and To boxes; the floor reads that month's rows.
    const double filterFloor = bench::bestOf(runs, [&] {
        scan(QStringLiteral("SELECT * FROM invoices WHERE id BETWEEN ? AND ?"), {lo, hi});
    });
    std::vector<double> filters;
    for (int i = 0; i < runs; ++i) {
        action(page, QStringLiteral("Clear Filter"))->click();
        DatePicker::setTestHandler([&](const DatePicker::Request &) { return std::optional<QDate>(monthStart); });
        filters.push_back(bench::millis([&] { box(page, QStringLiteral("From"))->click(); }));
        DatePicker::setTestHandler([&](const DatePicker::Request &) { return std::optional<QDate>(monthEnd); });
        filters.push_back(bench::millis([&] {
            box(page, QStringLiteral("To"))->click();
            QApplication::processEvents();
        }));
    }
    DatePicker::clearTestHandler();
    const double filterPage = *std::min_element(filters.begin(), filters.end());
    const double filterWorst = *std::max_element(filters.begin(), filters.end());
    results.append(
        {"apply a one-month filter", filterWorst, filterFloor, QStringLiteral("< 100 ms"), filterWorst < 100});
    const int monthShown = page->shownCount();

    // Opening one panel reads its lines.
    auto *list = page->findChild<PanelListView *>();
    const qint64 firstId =
        DBHelper::selectOne(
            QStringLiteral(
                "SELECT id FROM invoices WHERE id BETWEEN ? AND ? AND status IS NOT 'close' ORDER BY id DESC LIMIT 1"),
            {lo, hi})
            ->value("id")
            .toLongLong();
    const double panelFloor = bench::bestOf(
        runs, [&] { scan(QStringLiteral("SELECT * FROM invoice_items WHERE invoice_id = ?"), {firstId}); });
    const double panelPage = bench::bestOf(runs, [&] {
        list->closePanel();
        list->openPanel(0);
        QApplication::processEvents();
    });
    results.append({"open one panel", panelPage, panelFloor, QStringLiteral("(no target)"), true});
    list->closePanel();

    // Export of the month: the floor reads the month's invoices and all their lines.
    QTemporaryDir downloads;
    Folders::setDownloadsForTesting(downloads.path());
    const double exportFloor = bench::bestOf(runs, [&] {
        scan(QStringLiteral("SELECT * FROM invoices WHERE id BETWEEN ? AND ?"), {lo, hi});
        scan(QStringLiteral("SELECT * FROM invoice_items WHERE invoice_id BETWEEN ? AND ?"), {lo, hi});
    });
    const double exportPage = bench::bestOf(runs, [&] { action(page, QStringLiteral("Export to Excel"))->click(); });
    const QStringList files = QDir(downloads.path()).entryList(QDir::Files);
    results.append({"export one month", exportPage, exportFloor, QStringLiteral("(no target)"), !files.isEmpty()});

    const double peakEnd = bench::peakRssMiB();
    std::printf("\n%-26s %10s %10s %7s  %s\n", "step", "page ms", "floor ms", "ratio", "target");
    bool allMet = true;
    for (const Result &r : results) {
        std::printf("%-26s %10.1f %10.1f %7.2f  %s %s\n", r.what, r.page, r.floor, r.page / r.floor,
                    qPrintable(r.target), r.met ? "met" : "MISSED");
        allMet = allMet && r.met;
    }
    std::printf("\nfirst open %.1f ms (best of %d: %.1f ms), %d invoices listed; month filter shows %d"
                " (best %.1f ms, worst %.1f ms)\n",
                firstOpen, runs, openPage, listed, monthShown, filterPage, filterWorst);
    const bool memoryMet = peakAfterOpen < 300;
    std::printf("peak memory after opening: %.1f MiB (target < 300 MiB) %s; at the end: %.1f MiB\n", peakAfterOpen,
                memoryMet ? "met" : "MISSED", peakEnd);
    if (!files.isEmpty())
        std::printf("export file: %s, %lld bytes\n", qPrintable(files.first()),
                    QFileInfo(downloads.filePath(files.first())).size());
    delete window;
    return allMet && memoryMet ? 0 : 1;
}
