// The production history on a big database (made by gen_history): opening it with every entry and
// choosing a one-month range, each beside its floor (the same statement stepped with the bare
// SQLite C API in the same run), with the longest time the window stood still (probed every
// 10 ms) and the peak memory.
//
//   gen_history /tmp/big.db && bench_upload_history /tmp/big.db
#include "bench_support.h"

#include "MyApp.h"
#include "core/upload_history.h"
#include "pages/daily_product_upload_history_page.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>

// Measures the production history screen against its floor. The newest history date picks the
// month before its own, and both the unfiltered and the month statement are stepped bare for their
// floors. The page is then opened three times and Filter by Date clicked three times, keeping the
// best time and the longest window gap of each. The exit code is 0 only when both targets and the
// 300 MiB bound are met.
int main(int argc, char **argv)
{
    bench::Session session(argc, argv, "bench_upload_history");
    if (!session.ready())
        return 2;
    const QString &path = session.path();
    const auto newest = DBHelper::selectOne(QStringLiteral("SELECT max(date) AS d FROM product_history"));
    const QDate last = QDate::fromString(newest->value("d").toString().left(10), QStringLiteral("yyyy-MM-dd"));
    // Newest entry in month M gives start on the first of M-1 and end on that month's last day, so
    // the range is a whole month.
    const QDate start = QDate(last.year(), last.month(), 1).addMonths(-1);
    const QDate end = start.addMonths(1).addDays(-1);

    const auto all = uploadhistory::historyStatement(std::nullopt);
    const auto month = uploadhistory::historyStatement(std::make_pair(start, end));
    const bench::RawDb raw(path);
    const QByteArray allSql = all.sql.toUtf8();
    const QByteArray monthSql = month.sql.toUtf8();
    // An untimed first run warms the file's pages, so the timed floors are not a cold read.
    raw.step(allSql.constData());
    const double openFloor = bench::bestOf(3, [&] { raw.step(allSql.constData()); });
    const double monthFloor = bench::bestOf(3, [&] { raw.step(monthSql.constData(), month.params); });

    DailyProductUploadHistoryPage *page = nullptr;
    // Reset after the floors, so the peak covers only the screen's own work.
    bench::resetPeakRss();
    const bench::Probed opened = session.openScreen(3, page, [&] { return !page->isLoading(); });
    const double open = opened.best, openGap = opened.gap;
    const int entries = page->findChild<QListView *>()->model()->rowCount();
    // The picker answers with the month without a dialog, so each click times only the reload.
    DateRangePicker::setTestHandler([&](const DateRangePicker::Request &) {
        return std::optional<DateRangePicker::Range>(DateRangePicker::Range{start, end});
    });
    QPushButton *filter = nullptr;
    for (QPushButton *b : page->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Filter by Date"))
            filter = b;
    double choose = 1e18, chooseGap = 0;
    for (int i = 0; i < 3; ++i) {
        double gap = 0;
        choose = std::min(choose, bench::runProbed([&] { filter->click(); }, [&] { return !page->isLoading(); }, &gap));
        chooseGap = std::max(chooseGap, gap);
    }
    const int monthEntries = page->findChild<QListView *>()->model()->rowCount();
    const double peak = bench::peakRssMiB();

    bench::printHeader();
    // Opening must beat both twice the floor and 500 ms; choosing has only absolute targets.
    const bool openMet = open < 2 * openFloor && open < 500 && openGap < 100;
    const bool chooseMet = choose < 100 && chooseGap < 100;
    bench::printRow("open with every entry", open, openFloor, openGap, "< 2x floor, < 500 ms, gap < 100 ms", openMet);
    bench::printRow("choose a one-month range", choose, monthFloor, chooseGap, "< 100 ms, gap < 100 ms", chooseMet);
    std::printf("\n%d entries, %d in the month; peak memory %.1f MiB (target < 300 MiB)\n", entries, monthEntries,
                peak);
    return openMet && chooseMet && peak < 300 ? 0 : 1;
}
