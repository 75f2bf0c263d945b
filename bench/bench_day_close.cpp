// The day close on a big database (made by gen_history): opening the screen on a day and reading
// one day, beside a floor measured in the same run (the same rows stepped with the bare SQLite C
// API on a connection of its own), and the longest time the window stood still (probed every
// 10 ms). The window thread's share (building and showing the screen; the read runs on a worker)
// must stay under 100 ms.
//
//   gen_history /tmp/canteen_5y.db && bench_day_close /tmp/canteen_5y.db
#include "bench_support.h"

#include "MyApp.h"
#include "core/clock.h"
#include "database/day_close_store.h"
#include "pages/day_close_page.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <algorithm>
#include <vector>

namespace {

// The same rows the screen reads for a day, through the same indexes, with nothing built.
void dayFloor(const bench::RawDb &db, qint64 day)
{
    db.step("SELECT id, date, total_amount, counter, minute FROM invoices WHERE day = ?", {day});
    db.step("SELECT id, date, total_amount, counter, minute FROM invoices WHERE day IS NULL AND date <> ''");
    db.step("SELECT it.product_name, it.qty, it.amount FROM invoices v JOIN invoice_items it ON it.invoice_id = v.id"
            " WHERE v.day = ?",
            {day});
    db.step("SELECT h.qty_added, p.product_name FROM product_history h LEFT JOIN products p ON p.id = h.product_id"
            " WHERE h.day = ?",
            {day});
    db.step("SELECT p.supplier_name, (SELECT count(*) FROM purchase_items i WHERE i.purchase_id = p.id)"
            " FROM purchases p WHERE p.day = ?",
            {day});
    db.step("SELECT item_name, qty, unit FROM ingredients WHERE day = ?", {day});
    db.step("SELECT expense_type, expense_by, amount FROM expenses WHERE expense_day = ?", {day});
    db.step("SELECT id, expense_date FROM expenses WHERE expense_day IS NULL AND expense_date <> ''");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    bench::Session session(argc, argv, "bench_day_close");
    if (!session.ready())
        return 2;
    const bench::RawDb raw(session.path());
    const auto newest =
        DBHelper::selectOne(QStringLiteral("SELECT day FROM invoices WHERE day IS NOT NULL ORDER BY id DESC LIMIT 1"));
    if (!newest) {
        std::fprintf(stderr, "no dated invoices\n");
        return 2;
    }
    const QDate day = QDate::fromJulianDay(newest->value("day").toLongLong());
    Clock::pin(QDateTime(day, QTime(22, 0)));
    const qint64 invoices =
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoices"))->value("n").toLongLong();
    raw.step("SELECT * FROM invoices"); // the file in the system's cache for every measurement

    const int runs = 7;
    Navigator *window = session.window();
    std::vector<double> opens, shares, gaps, reads, floors;
    qint64 bills = 0;
    for (int i = 0; i < runs; ++i) {
        DayClosePage *page = nullptr;
        double gap = 0;
        // The window thread's share: building the screen and showing it, the read handed to a worker.
        shares.push_back(bench::millis([&] {
            page = new DayClosePage;
            window->stack(page);
            QApplication::processEvents();
        }));
        opens.push_back(shares.back() + bench::runProbed([] {}, [&] { return !page->loadPending(); }, &gap));
        gaps.push_back(gap);
        bills = page->shown() ? page->shown()->now.bills : -1;
        window->close(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        reads.push_back(bench::millis([&] { DayCloseStore::readFigures(DBHelper::database(), day); }));
        floors.push_back(bench::millis([&] { dayFloor(raw, day.toJulianDay()); }));
    }
    std::printf("database: %s, %lld invoices; day %s with %lld bills\n", qPrintable(session.path()), invoices,
                qPrintable(day.toString(Qt::ISODate)), bills);
    bench::printHeader();
    const double gap = *std::max_element(gaps.begin(), gaps.end());
    const double share = median(shares);
    bench::printRow("window thread's share of opening", share, 0, gap, "median < 100 ms, gap < 100 ms",
                    share < 100 && gap < 100);
    bench::printRow("open the screen until the day shows", median(opens), median(floors), gap, "(no target)", true);
    bench::printRow("read one day (no window)", median(reads), median(floors), 0, "(beside the floor)", true);
    return share < 100 && gap < 100 ? 0 : 1;
}
