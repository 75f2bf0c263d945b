// The stock report on a big database (made by gen_history): opening it and exporting it, each
// beside its floor measured in the same run (the same statement stepped with the bare SQLite C
// API; for the export the same cells written by the same workbook library), with the longest
// time the window stood still (probed every 10 ms) and the peak memory.
//
//   gen_history /tmp/big.db && bench_stock /tmp/big.db
#include "bench_support.h"

#include "MyApp.h"
#include "pages/stock_page.h"
#include "platform/folders.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <cmath>
#include <xlsxwriter.h>

int main(int argc, char **argv)
{
    bench::Session session(argc, argv, "bench_stock");
    if (!session.ready())
        return 2;
    const QString &path = session.path();
    const QDir downloads(session.downloads());
    const bench::RawDb raw(path);
    const char *sql = "SELECT id, product_name, qty, price FROM products ORDER BY id DESC";
    raw.step(sql);
    const double openFloor = bench::bestOf(3, [&] { raw.step(sql); });
    const QString floorFile = downloads.filePath(QStringLiteral("floor.xlsx"));
    const double exportFloor = bench::bestOf(3, [&] {
        const QByteArray file = QFile::encodeName(floorFile);
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
        workbook_add_worksheet(wb, "Sheet1");
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Stock Report");
        const char *header[] = {"ID", "Product", "Qty", "Price", "Value"};
        for (int c = 0; c < 5; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
        lxw_row_t r = 1;
        raw.step(sql, {}, [&](sqlite3_stmt *st) {
            const unsigned char *name = sqlite3_column_text(st, 1);
            const double whole = std::trunc(sqlite3_column_double(st, 2));
            const double price = sqlite3_column_double(st, 3);
            worksheet_write_number(ws, r, 0, double(sqlite3_column_int64(st, 0)), nullptr);
            worksheet_write_string(ws, r, 1, name ? reinterpret_cast<const char *>(name) : "", nullptr);
            worksheet_write_number(ws, r, 2, whole, nullptr);
            worksheet_write_number(ws, r, 3, price, nullptr);
            worksheet_write_number(ws, r, 4, whole * price, nullptr);
            ++r;
        });
        workbook_close(wb);
        QFile::remove(floorFile);
    });

    StockPage *page = nullptr;
    bench::resetPeakRss();
    const bench::Probed opened = session.openScreen(3, page, [&] { return !page->isLoading(); });
    const double open = opened.best, openGap = opened.gap;
    double exported = 1e18, exportGap = 0;
    for (int i = 0; i < 3; ++i) {
        double gap = 0;
        exported =
            std::min(exported, bench::runProbed([&] { bench::action(page, QStringLiteral("Download Excel"))->click(); },
                                                [&] { return !page->isExporting(); }, &gap));
        exportGap = std::max(exportGap, gap);
    }
    const bool written = QFile::exists(downloads.filePath(QStringLiteral("StockReport.xlsx")));
    const double peak = bench::peakRssMiB();

    bench::printHeader();
    // A list of a few hundred products: the fixed cost of a thread and a connection dominates the
    // ratio, so the target here is the absolute time.
    const bool openMet = open < 100 && openGap < 100;
    const bool exportMet = written && exported < 500 && exportGap < 100;
    bench::printRow("open the stock report", open, openFloor, openGap, "< 100 ms, gap < 100 ms", openMet);
    bench::printRow("export it", exported, exportFloor, exportGap, "< 500 ms, gap < 100 ms", exportMet);
    std::printf("\n%d products; peak memory %.1f MiB (target < 300 MiB)\n", page->table()->model()->rowCount(), peak);
    return openMet && exportMet && peak < 300 ? 0 : 1;
}
