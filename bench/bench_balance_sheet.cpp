// The balance sheet on a big database (made by gen_history): opening the screen, switching to
// another month and exporting one month, each beside a floor measured in the same run (the same
// statements stepped with the bare SQLite C API on a connection of its own; for the export the
// same cells written by the same workbook library in its constant-memory mode), the longest time
// the window stood still (probed every 10 ms), and the peak memory of the program. The clock stops
// when the read has been handed to the screen; bench_painted times the same steps to the paint.
//
//   gen_history /tmp/canteen_5y.db && bench_balance_sheet /tmp/canteen_5y.db
#include "bench_support.h"

#include "MyApp.h"
#include "core/clock.h"
#include "database/balance_store.h"
#include "pages/balance_sheet_page.h"
#include "platform/folders.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <sqlite3.h>
#include <time.h>

namespace {

// Wall and processor time of one call, in ms. The machine running this is often shared, so the
// processor time shows the work done where the wall time also counts waiting for a core.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename F> Timing timed(F &&f)
{
    const double cpu = cpuNow();
    const double wall = bench::millis(f);
    return {wall, cpuNow() - cpu};
}

// Best (least disturbed), median and worst of several timings.
struct Spread {
    Timing best;
    double medianWall = 0;
    double worstWall = 0;
};

Spread spread(std::vector<Timing> times)
{
    std::sort(times.begin(), times.end(), [](const Timing &a, const Timing &b) { return a.wall < b.wall; });
    Spread s;
    s.best = times.front();
    s.medianWall = times[times.size() / 2].wall;
    s.worstWall = times.back().wall;
    for (const Timing &t : times)
        s.best.cpu = std::min(s.best.cpu, t.cpu);
    return s;
}

template <typename F> Spread repeat(int runs, F &&f)
{
    std::vector<Timing> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(timed(f));
    return spread(std::move(times));
}

// The floor of reading one month the way the screen does: its invoices and expenses through the
// day indexes, and the rows whose day is unknown.
void monthFloor(const bench::RawDb &db, balance::YearMonth month)
{
    const auto [first, last] = balance::daysOf(month);
    db.step("SELECT * FROM invoices WHERE day BETWEEN ? AND ?", {first, last});
    db.step("SELECT * FROM invoices WHERE day IS NULL AND date <> ''");
    db.step("SELECT * FROM expenses WHERE expense_day BETWEEN ? AND ?", {first, last});
    db.step("SELECT * FROM expenses WHERE expense_day IS NULL AND expense_date <> ''");
}

// What the operator does: the chooser gets a new entry, the screen loads it.
void chooseMonth(BalanceSheetPage *page, int month)
{
    QComboBox *box = page->monthChooser();
    box->setCurrentIndex(month - 1);
    emit box->activated(month - 1);
}

struct Result {
    const char *what;
    Spread page;
    Spread floor;
    double target;   // ms for the median wall time, 0 for none
    double gap = -1; // the longest window gap, ms; < 0 where no window takes part
};
} // namespace

int main(int argc, char **argv)
{
    bench::Session session(argc, argv, "bench_balance_sheet");
    if (!session.ready())
        return 2;
    const QString &path = session.path();
    const bench::RawDb raw(path);
    // The screen opens on the month of the newest invoice; the switch goes to the month before.
    const auto newest = DBHelper::selectOne(QStringLiteral("SELECT date FROM invoices ORDER BY id DESC LIMIT 1"));
    const auto newestMonth = newest ? balance::monthOfStored(newest->value("date").toString()) : std::nullopt;
    if (!newestMonth) {
        std::fprintf(stderr, "no dated invoices in %s\n", qPrintable(path));
        return 2;
    }
    Clock::pin(QDateTime(QDate(newestMonth->year, newestMonth->month, 1), QTime(12, 0)));
    const balance::YearMonth openMonth = *newestMonth;
    const balance::YearMonth otherMonth =
        openMonth.month > 1 ? balance::YearMonth{openMonth.year, openMonth.month - 1} : openMonth;
    const qint64 invoices =
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoices"))->value("n").toLongLong();
    const qint64 expenses =
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM expenses"))->value("n").toLongLong();
    std::printf("database: %s, %lld invoices, %lld expenses; opens on %d/%d, switches to %d/%d\n", qPrintable(path),
                invoices, expenses, openMonth.month, openMonth.year, otherMonth.month, otherMonth.year);

    // Everything once untimed, so that the file is in the system's cache for every measurement.
    raw.step("SELECT * FROM invoices");

    QList<Result> results;
    const int runs = 5;

    // Opening: the page's own loads, as when the rail entry is chosen.
    Navigator *window = session.window();
    BalanceSheetPage *page = nullptr;
    std::vector<Timing> opens;
    double openGap = 0;
    bench::resetPeakRss();
    for (int i = 0; i < runs; ++i) {
        if (page) {
            window->close(page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        double gap = 0;
        opens.push_back(timed([&] {
            bench::runProbed(
                [&] {
                    page = new BalanceSheetPage;
                    window->stack(page);
                },
                [&] { return !page->loadPending(); }, &gap);
        }));
        openGap = std::max(openGap, gap);
    }
    const double peakAfterOpen = bench::peakRssMiB();
    // The window thread's own share of opening: building the page and showing it, the read aside.
    double construction = 1e18;
    for (int i = 0; i < runs; ++i) {
        BalanceSheetPage *extra = nullptr;
        construction = std::min(construction, bench::millis([&] {
                                    extra = new BalanceSheetPage;
                                    window->stack(extra);
                                    QApplication::processEvents();
                                }));
        while (extra->loadPending())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        window->close(extra);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const Spread openFloor = repeat(runs, [&] { monthFloor(raw, openMonth); });
    results.append({"open the screen", spread(opens), openFloor, 500, openGap});
    const qsizetype openRows = page->shown() ? page->shown()->invoices.size() : -1;

    // Switching month, there and back.
    std::vector<Timing> switches;
    double switchGap = 0;
    for (int i = 0; i < runs; ++i) {
        for (int month : {otherMonth.month, openMonth.month}) {
            double gap = 0;
            switches.push_back(timed([&] {
                bench::runProbed([&] { chooseMonth(page, month); }, [&] { return !page->loadPending(); }, &gap);
            }));
            switchGap = std::max(switchGap, gap);
        }
    }
    const Spread switchFloor = repeat(runs, [&] { monthFloor(raw, otherMonth); });
    results.append({"switch month", spread(switches), switchFloor, 100, switchGap});

    // The read alone, on the window thread's connection, no window: what a month costs to fetch.
    qsizetype readRows = 0;
    const Spread readAlone = repeat(runs, [&] {
        readRows = BalanceStore::readMonth(DBHelper::database(), otherMonth).invoices.size();
    });
    results.append({"read one month (no window)", readAlone, switchFloor, 0});

    // Export of the month shown (no reading: the rows on the screen are written).
    auto *download = page->downloadButton();
    // The floor writes the month's very cells, made into UTF-8 beforehand.
    std::vector<std::vector<QByteArray>> cells;
    for (const QStringList &row : balance::workbookRows(*page->shown())) {
        std::vector<QByteArray> texts;
        for (const QString &t : row)
            texts.push_back(t.toUtf8());
        cells.push_back(std::move(texts));
    }
    const QString floorFile = session.downloads() + QStringLiteral("/floor.xlsx");
    const Spread exportFloor = repeat(runs, [&] {
        bench::FloorBook book(floorFile);
        for (const auto &row : cells) {
            for (size_t c = 0; c < row.size(); ++c)
                book.text(int(c), row[c].constData());
            book.endRow();
        }
    });
    std::vector<Timing> exportTimes;
    double exportGap = 0;
    bench::resetPeakRss();
    for (int i = 0; i < runs; ++i) {
        double gap = 0;
        exportTimes.push_back(timed([&] {
            bench::runProbed([&] { download->click(); }, [&] { return !page->isExporting() && !page->loadPending(); },
                             &gap);
        }));
        exportGap = std::max(exportGap, gap);
    }
    const double peakExport = bench::peakRssMiB();
    const QStringList files = QDir(session.downloads()).entryList({QStringLiteral("balance_sheet_*")}, QDir::Files);
    results.append({"export one month", spread(exportTimes), exportFloor, 500, exportGap});

    std::printf("\nwall ms: best / median / worst of %d; cpu ms: best; floor: the same statements with the C API\n",
                runs);
    std::printf("%-28s %24s %8s %16s %7s %8s  %s\n", "step", "page wall", "cpu", "floor wall/cpu", "ratio", "gap ms",
                "target");
    bool allMet = true;
    for (const Result &r : results) {
        const bool met = r.target <= 0 || (r.page.medianWall < r.target && r.gap < 100);
        allMet = allMet && met;
        const QString wall = QStringLiteral("%1 / %2 / %3")
                                 .arg(r.page.best.wall, 0, 'f', 1)
                                 .arg(r.page.medianWall, 0, 'f', 1)
                                 .arg(r.page.worstWall, 0, 'f', 1);
        const QString floor =
            r.floor.best.wall > 0
                ? QStringLiteral("%1 / %2").arg(r.floor.best.wall, 0, 'f', 1).arg(r.floor.best.cpu, 0, 'f', 1)
                : QStringLiteral("-");
        const QString ratio =
            r.floor.best.wall > 0 ? QString::number(r.page.best.wall / r.floor.best.wall, 'f', 2) : QStringLiteral("-");
        const QString target =
            r.target > 0 ? QStringLiteral("median < %1 ms, gap < 100 ms %2").arg(r.target).arg(met ? "met" : "MISSED")
                         : QStringLiteral("(no target)");
        const QString gap = r.gap >= 0 ? QString::number(r.gap, 'f', 1) : QStringLiteral("-");
        std::printf("%-28s %24s %8.1f %16s %7s %8s  %s\n", r.what, qPrintable(wall), r.page.best.cpu, qPrintable(floor),
                    qPrintable(ratio), qPrintable(gap), qPrintable(target));
        bench::printFigure((QByteArray(r.what) + " median ms").constData(), r.page.medianWall);
    }
    std::printf("\nbuilding and showing the page on the window thread (best of %d): %.1f ms\n", runs, construction);
    std::printf("open: %lld invoices in the month shown; %lld in the month switched to\n", qint64(openRows),
                qint64(readRows));
    std::printf("an idle window in the same run: longest gap %.1f ms (the machine's own share of every gap)\n",
                bench::idleGap(2000));
    const bool memoryMet = peakAfterOpen < 300 && peakExport < 300;
    std::printf("peak memory: opening %.1f MiB, exporting %.1f MiB (target < 300 MiB) %s\n", peakAfterOpen, peakExport,
                memoryMet ? "met" : "MISSED");
    if (!files.isEmpty())
        std::printf("export file: %s, %lld bytes\n", qPrintable(files.first()),
                    QFileInfo(QDir(session.downloads()).filePath(files.first())).size());
    return allMet && memoryMet && !files.isEmpty() ? 0 : 1;
}
