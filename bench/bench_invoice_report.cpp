// The invoice report on a big database (made by gen_history): opening it, a one-month filter,
// opening one panel, exporting a month, exporting all invoices (more rows than a sheet holds, so
// refused up front) and exporting the longest stretch of days that fits one sheet. Each beside
// its floor measured in the same run: the same statement stepped with the bare SQLite C API (for
// an export, the same cells written with the same workbook library), with the longest time the
// window stood still (probed every 10 ms) and the peak memory.
//
//   gen_history /tmp/big.db && bench_invoice_report /tmp/big.db
#include "bench_support.h"

#include "MyApp.h"
#include "core/dates.h"
#include "export/workbook_stream.h"
#include "pages/invoice_report_page.h"
#include "platform/folders.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"
#include "widgets/notification_bar.h"
#include "widgets/panel_list_view.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <xlsxwriter.h>

namespace {

// The floor of an export: the same rows read with the C API and the same cells written by the
// same library in the same streaming mode; nothing else.
double exportFloor(const bench::RawDb &raw, qint64 lo, qint64 hi, const QString &file)
{
    return bench::millis([&] {
        const QByteArray path = QFile::encodeName(file);
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
        workbook_add_worksheet(wb, "Sheet1");
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Invoice Report");
        const char *header[] = {"Invoice No", "Date", "Total Amount", "Item", "Qty", "Price", "Amount"};
        for (int c = 0; c < 7; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
        lxw_row_t r = 1;
        raw.step("SELECT i.invoice_no, i.date, i.total_amount, it.product_name, it.qty, it.price, it.amount"
                 " FROM invoices i JOIN invoice_items it ON it.invoice_id = i.id"
                 " WHERE i.id BETWEEN ? AND ? AND i.status IS NOT 'close' ORDER BY i.id DESC, it.id",
                 {lo, hi}, [&](sqlite3_stmt *st) {
                     for (int c : {0, 1, 3}) {
                         const unsigned char *t = sqlite3_column_text(st, c);
                         worksheet_write_string(ws, r, lxw_col_t(c), t ? reinterpret_cast<const char *>(t) : "",
                                                nullptr);
                     }
                     for (int c : {2, 4, 5, 6})
                         worksheet_write_number(ws, r, lxw_col_t(c), sqlite3_column_double(st, c), nullptr);
                     ++r;
                 });
        workbook_close(wb);
        QFile::remove(file);
    });
}

} // namespace

int main(int argc, char **argv)
{
    bench::Session session(argc, argv, "bench_invoice_report");
    if (!session.ready())
        return 2;
    const QString &path = session.path();
    const int runs = 3;
    bool allMet = true;
    struct Line {
        const char *what;
        double program, floor, gap;
        const char *target;
        bool met;
    };
    QList<Line> lines;
    const auto add = [&](Line l) {
        lines.append(l);
        allMet = allMet && l.met;
    };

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
    const qint64 totalLines =
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoice_items"))->value("n").toLongLong();
    std::printf("database: %s, %lld invoices, %lld lines; month %s has %lld invoices\n", qPrintable(path), total,
                totalLines, qPrintable(monthKey), ids->value("n").toLongLong());

    const bench::RawDb raw(path);
    // The floor of listing every invoice the report shows (closed ones and those without a date
    // are hidden, so they are not read), each shown value read once by the call for its kind.
    const char *listSql = "SELECT invoice_no, date, total_amount FROM invoices"
                          " WHERE status IS NOT 'close' AND date <> '' ORDER BY id DESC";
    volatile qint64 touched = 0;
    const auto listFloor = [&] {
        qint64 sum = 0;
        raw.step(listSql, {}, [&](sqlite3_stmt *st) {
            sum += sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1);
            sum += qint64(sqlite3_column_double(st, 2));
        });
        touched = touched + sum;
    };
    listFloor(); // once untimed, so the file is in the system's cache for everyone
    const double openFloor = bench::bestOf(runs, listFloor);

    // Opening: the page's own load, as when the rail entry is chosen, with the window probed.
    Navigator *window = session.window();
    InvoiceReportPage *page = nullptr;
    bench::resetPeakRss();
    const bench::Probed open = session.openScreen(runs, page, [&] { return !page->isLoading(); });
    const double peakOpen = bench::peakRssMiB();
    const double openBest = open.best, openGap = open.gap;
    add({"open the report", openBest, openFloor, openGap, "< 2x floor, < 500 ms, gap < 100 ms",
         openBest < 2 * openFloor && openBest < 500 && openGap < 100});
    const int listed = page->shownCount();

    // Filter: one month through the real From and To boxes.
    const double filterFloor = bench::bestOf(runs, [&] {
        raw.step("SELECT id, invoice_no, date, total_amount, status FROM invoices WHERE id BETWEEN ? AND ?"
                 " ORDER BY id DESC",
                 {lo, hi});
    });
    double filterWorst = 0, filterGap = 0;
    for (int i = 0; i < runs; ++i) {
        bench::action(page, QStringLiteral("Clear Filter"))->click();
        // The list reads its rows on a worker: a filter is done when they are in.
        while (page->isReading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        double gap = 0;
        DatePicker::setTestHandler([&](const DatePicker::Request &) { return std::optional<QDate>(monthStart); });
        filterWorst =
            std::max(filterWorst, bench::runProbed([&] { bench::dateBox(page, QStringLiteral("From"))->click(); },
                                                   [&] { return !page->isReading(); }, &gap));
        filterGap = std::max(filterGap, gap);
        DatePicker::setTestHandler([&](const DatePicker::Request &) { return std::optional<QDate>(monthEnd); });
        filterWorst =
            std::max(filterWorst, bench::runProbed([&] { bench::dateBox(page, QStringLiteral("To"))->click(); },
                                                   [&] { return !page->isReading(); }, &gap));
        filterGap = std::max(filterGap, gap);
    }
    DatePicker::clearTestHandler();
    add({"one-month filter (worst)", filterWorst, filterFloor, filterGap, "< 100 ms", filterWorst < 100});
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
    const double panelFloor = bench::bestOf(runs, [&] {
        raw.step("SELECT product_name, qty, price, amount FROM invoice_items WHERE invoice_id = ?", {firstId});
    });
    double panelGap = 0;
    const double panelPage = bench::runProbed(
        [&] {
            list->closePanel();
            list->openPanel(0);
        },
        [] { return true; }, &panelGap);
    add({"open one panel", panelPage, panelFloor, panelGap, "< 100 ms", panelPage < 100});
    list->closePanel();

    // Exports go to a scratch Downloads folder.
    const QDir downloads(session.downloads());
    const auto exportProbed = [&](double *gap) {
        return bench::runProbed([&] { bench::action(page, QStringLiteral("Export to Excel"))->click(); },
                                [&] { return !page->isExporting(); }, gap);
    };
    const auto clearDownloads = [&] {
        for (const QString &f : downloads.entryList(QDir::Files | QDir::Hidden))
            QFile::remove(downloads.filePath(f));
    };

    const QString floorFile = downloads.filePath(QStringLiteral("floor.xlsx"));
    const double monthExportFloor = bench::bestOf(runs, [&] { exportFloor(raw, lo, hi, floorFile); });
    double monthExport = 1e18, monthExportGap = 0;
    for (int i = 0; i < runs; ++i) {
        double gap = 0;
        monthExport = std::min(monthExport, exportProbed(&gap));
        monthExportGap = std::max(monthExportGap, gap);
    }
    const int monthFiles = int(downloads.entryList(QDir::Files).size());
    add({"export one month", monthExport, monthExportFloor, monthExportGap, "< 2x floor, gap < 100 ms",
         monthFiles == runs && monthExport < 2 * monthExportFloor && monthExportGap < 100});
    clearDownloads();

    // Every invoice: more rows than a sheet holds, so refused before anything is written.
    bench::action(page, QStringLiteral("Clear Filter"))->click();
    while (page->isReading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    bench::resetPeakRss();
    double allGap = 0;
    const double allRefused = exportProbed(&allGap);
    const double peakAll = bench::peakRssMiB();
    const QStringList said = window->notifications()->history();
    const bool refused = !said.isEmpty() && said.last().startsWith(QLatin1String("Failed: "))
                         && downloads.entryList(QDir::Files | QDir::Hidden).isEmpty();
    add({"export all: refused up front", allRefused, 0, allGap, "refused, no file, gap < 100 ms",
         refused && allGap < 100});

    // The longest stretch of newest days that fits one sheet: from the day after the invoice
    // that holds the millionth line from the end.
    const auto cut = DBHelper::selectOne(
        QStringLiteral("SELECT i.date AS date FROM invoices i WHERE i.id = (SELECT invoice_id FROM invoice_items"
                       " ORDER BY invoice_id DESC LIMIT 1 OFFSET 1000000)"));
    const QDate fromDay =
        cut ? dates::dayFromStored(cut->value("date").toString()).value_or(QDate()).addDays(1) : QDate();
    double bigExport = 0, bigFloor = 0, bigGap = 0, peakBig = 0;
    qint64 bigRows = 0;
    if (fromDay.isValid()) {
        DatePicker::setTestHandler([&](const DatePicker::Request &) { return std::optional<QDate>(fromDay); });
        bench::dateBox(page, QStringLiteral("From"))->click();
        DatePicker::clearTestHandler();
        while (page->isReading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const qint64 bigLo = DBHelper::selectOne(QStringLiteral("SELECT min(id) AS lo FROM invoices WHERE id > ("
                                                                "SELECT max(id) FROM invoices WHERE date LIKE ?)"),
                                                 {cut->value("date").toString().left(10) + QLatin1Char('%')})
                                 ->value("lo")
                                 .toLongLong();
        bigFloor = exportFloor(raw, bigLo, total + 1000000000LL, floorFile);
        clearDownloads();
        bench::resetPeakRss();
        bigExport = exportProbed(&bigGap);
        peakBig = bench::peakRssMiB();
        const QStringList files = downloads.entryList(QDir::Files);
        if (!files.isEmpty()) {
            bigRows = 1;
            raw.step("SELECT count(*) FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id"
                     " WHERE i.id >= ? AND i.status IS NOT 'close'",
                     {bigLo}, [&](sqlite3_stmt *st) { bigRows += sqlite3_column_int64(st, 0); });
            std::printf("largest export: from %s, %lld rows, file %lld bytes\n",
                        qPrintable(fromDay.toString("dd/MM/yyyy")), bigRows,
                        QFileInfo(downloads.filePath(files.first())).size());
        }
        add({"export one sheet's worth", bigExport, bigFloor, bigGap, "< 2x floor, < 300 MiB, gap < 100 ms",
             !files.isEmpty() && bigExport < 2 * bigFloor && peakBig < 300 && bigGap < 100});
    }

    bench::printHeader();
    for (const Line &l : lines)
        bench::printRow(l.what, l.program, l.floor, l.gap, l.target, l.met);
    std::printf("\n%d invoices listed; the month filter shows %d\n", listed, monthShown);
    std::printf("peak memory: opening %.1f MiB; refused export of everything %.1f MiB; export of %lld rows %.1f MiB"
                " (target < 300 MiB)\n",
                peakOpen, peakAll, bigRows, peakBig);
    const bool memoryMet = peakOpen < 300 && peakAll < 300 && peakBig < 300;
    return allMet && memoryMet ? 0 : 1;
}
