// The raw-material side on a big database (made by gen_history): opening the purchase report, a
// one-month filter, exporting the whole report and saving a purchase of 20 lines, each beside a
// floor measured in the same run: the same statements stepped with the bare SQLite C API (for the
// export, the same cells written by the same workbook library in its constant-memory mode), with
// the longest time the window stood still (probed every 10 ms) and the peak memory.
//
//   gen_history /tmp/canteen_5y.db && bench_purchase /tmp/canteen_5y.db
//
// The report is read from the file as it is; the saves go to a copy in a temporary folder.
#include "bench_support.h"

#include "MyApp.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/purchase_store.h"
#include "database/row_cursor.h"
#include "pages/purchase_report_page.h"
#include "platform/folders.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QToolButton>
#include <sqlite3.h>

namespace {

// Each timed block adds its result here, and the volatile store keeps the compiler from discarding
// the work as unused.
volatile qint64 g_sink = 0;

// Any setup or SQL failure ends the whole run with status 1, unlike main's return 2 when the
// session is not ready.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_purchase: %s\n", qPrintable(what));
    std::exit(1);
}

// No SQLITE_OPEN_CREATE flag is passed, so a missing file makes the open fail instead of creating
// an empty database.
sqlite3 *openBare(const QString &path, bool writable)
{
    sqlite3 *db = nullptr;
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot open ") + path);
    return db;
}

// A length of -1 makes SQLite read the SQL up to its terminating NUL; a compile error ends the run
// with SQLite's own message.
sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    return stmt;
}

// These are the two reads the opening floor steps: purchases newest first, then every line in the
// order it was inserted.
const char *const kPurchasesSql = "SELECT id, supplier_name, contact_no, date FROM purchases ORDER BY id DESC";
const char *const kLinesSql = "SELECT pi.purchase_id, pi.material_id, pi.qty, pi.unit, m.material AS material_name"
                              " FROM purchase_items pi LEFT JOIN materials m ON m.id = pi.material_id"
                              " ORDER BY pi.id ASC";

// The statements of one purchase, bare: purchase row, then per line its row and the stock raise.
void bareSave(sqlite3 *db, const QList<PurchaseStore::Line> &lines, const QByteArray &date)
{
    // The three statements are prepared on the first call only and kept afterwards, so every later
    // call must pass the same connection. Only the first timed save pays for compiling them.
    static sqlite3_stmt *purchase = nullptr, *item = nullptr, *raise = nullptr;
    if (!purchase) {
        purchase = prepare(db, "INSERT INTO purchases (supplier_name, contact_no, date) VALUES (?, ?, ?)");
        item = prepare(db, "INSERT INTO purchase_items (purchase_id, material_id, qty, unit) VALUES (?, ?, ?, ?)");
        raise = prepare(db, "UPDATE materials SET qty = qty + ? WHERE id = ? RETURNING qty, material");
    }
    // The purchase and all its lines go into one transaction, so a 20-line save commits once
    // instead of 41 times.
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_bind_text(purchase, 1, "Bench Supplier", -1, SQLITE_STATIC);
    sqlite3_bind_text(purchase, 2, "9800000000", -1, SQLITE_STATIC);
    // SQLITE_STATIC means the date bytes must stay alive until the step. The temporary QByteArray
    // built in main's call lasts for the whole call.
    sqlite3_bind_text(purchase, 3, date.constData(), int(date.size()), SQLITE_STATIC);
    if (sqlite3_step(purchase) != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_reset(purchase);
    // The rowid of the purchase just inserted becomes the purchase_id of each of its lines.
    const qint64 id = sqlite3_last_insert_rowid(db);
    for (const PurchaseStore::Line &l : lines) {
        // The unit bytes are local to one iteration, so they are bound with SQLITE_TRANSIENT,
        // which makes SQLite take its own copy.
        const QByteArray unit = l.unit.toUtf8();
        sqlite3_bind_int64(item, 1, id);
        sqlite3_bind_int64(item, 2, l.materialId);
        sqlite3_bind_double(item, 3, l.qty);
        sqlite3_bind_text(item, 4, unit.constData(), int(unit.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(item) != SQLITE_DONE)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_reset(item);
        sqlite3_bind_double(raise, 1, l.qty);
        sqlite3_bind_int64(raise, 2, l.materialId);
        // RETURNING yields a row only when the material id exists. The new stock goes into the
        // sink; an unknown id adds nothing.
        if (sqlite3_step(raise) == SQLITE_ROW)
            g_sink = g_sink + qint64(sqlite3_column_double(raise, 0));
        sqlite3_reset(raise);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Sorts a copy and takes the upper middle element: for the 40 save timings that is index 20, the
// 21st smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Result {
    const char *what;
    double measured;
    double floor;
    // gap is the longest window stall in ms, or negative where no window takes part.
    double gap; // the longest window gap, ms; < 0 where no window takes part
    QString target;
    // met is whether the step reached its target, worked out where the Result is appended.
    bool met;
};

} // namespace

int main(int argc, char **argv)
{
    // A session that is not ready ends main with 2, which sets a setup problem apart from a missed
    // target (1).
    bench::Session session(argc, argv, "bench_purchase");
    if (!session.ready())
        return 2;
    const QString &path = session.path();
    const int runs = 5;
    QList<Result> results;

    // A single query returns the three row counts and the date of the purchase with the highest
    // id.
    const auto counts = DBHelper::selectOne(QStringLiteral(
        "SELECT (SELECT count(*) FROM purchases) AS p, (SELECT count(*) FROM purchase_items) AS l,"
        " (SELECT count(*) FROM materials) AS m, (SELECT date FROM purchases ORDER BY id DESC LIMIT 1) AS last"));
    // An unparsable or absent last date leaves lastDay invalid, which means there is nothing to
    // filter on, so the run stops.
    const QDate lastDay = dates::dayFromStored(counts->value("last").toString()).value_or(QDate());
    if (!lastDay.isValid())
        fail(QStringLiteral("no purchases in ") + path);
    std::printf("database: %s, %lld materials, %lld purchases with %lld lines; reading %s\n", qPrintable(path),
                counts->value("m").toLongLong(), counts->value("p").toLongLong(), counts->value("l").toLongLong(),
                RowCursor::direct() ? "straight from SQLite" : "through QSqlQuery");

    // Opening. The floor steps the report's two statements on a bare connection of its own.
    const bench::RawDb raw(path);
    // This untimed pass puts the file's pages into the cache before any timed run, so neither side
    // pays for the cold read.
    raw.step(kPurchasesSql); // once untimed, so the file is in the cache for everyone
    raw.step(kLinesSql);
    const double openFloor = bench::bestOf(runs, [&] {
        raw.step(kPurchasesSql);
        raw.step(kLinesSql);
    });
    // Loads the report without any screen. Its row is always marked met because it is printed only
    // for comparison.
    const double loadOnly = bench::bestOf(runs, [] {
        const purchasereport::Report r = PurchaseStore::loadReport(DBHelper::database());
        g_sink = g_sink + r.lineCount();
    });
    results.append({"load (no screen)", loadOnly, openFloor, -1, QStringLiteral("(for reference)"), true});

    PurchaseReportPage *page = nullptr;
    // The peak is reset just before opening, so peakOpen covers only the screen's opening.
    bench::resetPeakRss();
    const bench::Probed open = session.openScreen(runs, page, [&] { return !page->isLoading(); });
    const double peakOpen = bench::peakRssMiB();
    // Either condition meets the time target: with a 60 ms floor, 110 ms passes because 110 < 120;
    // with a 200 ms floor, 99 ms passes on the absolute bound.
    results.append({"open the report", open.best, openFloor, open.gap,
                    QStringLiteral("< 2x floor or < 100 ms, gap < 100 ms"),
                    (open.best < 2 * openFloor || open.best < 100) && open.gap < 100});
    const size_t listed = size_t(page->shownCount());

    // Exporting every purchase. The floor writes the same text cells from rows read beforehand
    // with the C API (the screen, too, writes what it has already read).
    struct Cells {
        QByteArray supplier, contact, date, material, qty, unit;
    };
    std::vector<Cells> cells;
    // The LEFT JOINs keep a purchase that has no lines; its line columns are NULL,
    // sqlite3_column_text gives null with 0 bytes, and the cell is an empty QByteArray. coalesce
    // writes "ID n" when a line's material row is gone.
    raw.step("SELECT p.supplier_name, p.contact_no, p.date, coalesce(m.material, 'ID ' || pi.material_id),"
             " pi.qty, pi.unit FROM purchases p LEFT JOIN purchase_items pi ON pi.purchase_id = p.id"
             " LEFT JOIN materials m ON m.id = pi.material_id ORDER BY p.id DESC, pi.id",
             {}, [&](sqlite3_stmt *st) {
                 const auto text = [st](int c) {
                     return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                       sqlite3_column_bytes(st, c));
                 };
                 cells.push_back({text(0), text(1), text(2), text(3), text(4), text(5)});
             });
    const QString floorFile = session.downloads() + QStringLiteral("/floor.xlsx");
    const double exportFloor = bench::bestOf(runs, [&] {
        bench::FloorBook book(floorFile);
        book.row({"Supplier Name", "Contact No", "Date", "Material", "Qty", "Unit"});
        for (const Cells &c : cells) {
            int col = 0;
            // The cells are written in the same fixed column order as the header row.
            for (const QByteArray *t : {&c.supplier, &c.contact, &c.date, &c.material, &c.qty, &c.unit})
                book.text(col++, t->constData());
            book.endRow();
        }
    });
    bench::resetPeakRss();
    // Each run clicks the export action and counts as finished once the page reports it is no
    // longer exporting.
    const bench::Probed exported = bench::probeRuns(
        runs, {}, [&] { bench::action(page, QStringLiteral("Download Excel"))->click(); },
        [&] { return !page->isExporting(); });
    const double peakExport = bench::peakRssMiB();
    // The export counts only if a purchase_report_*.xlsx file appeared in the downloads folder;
    // floor.xlsx does not match that pattern.
    const bool written = !QDir(session.downloads()).entryList({QStringLiteral("purchase_report_*.xlsx")}).isEmpty();
    results.append({"export every purchase", exported.best, exportFloor, exported.gap,
                    QStringLiteral("< 2x floor or < 100 ms, gap < 100 ms"),
                    written && (exported.best < 2 * exportFloor || exported.best < 100) && exported.gap < 100});

    // A one-month filter through the real From and To boxes (the last whole month).
    const QDate monthStart = QDate(lastDay.year(), lastDay.month(), 1).addMonths(-1);
    const QDate monthEnd = monthStart.addMonths(1).addDays(-1);
    // The filter keeps the worst click over all runs, not the best.
    double filterWorst = 0, filterGap = 0;
    for (int i = 0; i < runs; ++i) {
        // Clearing first makes every run start from the unfiltered list.
        bench::action(page, QStringLiteral("Clear Filter"))->click();
        for (const QDate &day : {monthStart, monthEnd}) {
            // The test handler answers the date picker with the chosen day, so clicking the box
            // sets it without a dialog.
            DatePicker::setTestHandler([day](const DatePicker::Request &) { return std::optional<QDate>(day); });
            double gap = 0;
            const QString label = day == monthStart ? QStringLiteral("From") : QStringLiteral("To");
            // The done-test is always true, so only the click and the work it does before
            // returning are timed; the probe still records the longest stall.
            filterWorst = std::max(filterWorst, bench::runProbed([&] { bench::dateBox(page, label)->click(); },
                                                                 [] { return true; }, &gap));
            filterGap = std::max(filterGap, gap);
        }
    }
    // The handler is removed so later date boxes open the real picker again.
    DatePicker::clearTestHandler();
    // The floor: the month's purchases and their lines read bare, as a filter by query would.
    const QByteArray monthKey = monthStart.toString(QStringLiteral("MM/yyyy")).toUtf8();
    const QByteArray monthPurchases =
        "SELECT id, supplier_name, contact_no, date FROM purchases WHERE substr(date, 4, 7) = '" + monthKey
        + "' ORDER BY id DESC";
    const QByteArray monthLines = "SELECT pi.purchase_id, pi.material_id, pi.qty, pi.unit, m.material AS material_name"
                                  " FROM purchase_items pi LEFT JOIN materials m ON m.id = pi.material_id"
                                  " WHERE pi.purchase_id IN (SELECT id FROM purchases WHERE substr(date, 4, 7) = '"
                                  + monthKey + "') ORDER BY pi.id ASC";
    const double filterFloor = bench::bestOf(runs, [&] {
        raw.step(monthPurchases.constData());
        raw.step(monthLines.constData());
    });
    // The filter has an absolute target only; its floor is printed for the ratio.
    results.append({"one-month filter (worst)", filterWorst, filterFloor, filterGap,
                    QStringLiteral("< 100 ms, gap < 100 ms"), filterWorst < 100 && filterGap < 100});
    const size_t monthShown = size_t(page->shownCount());
    session.closeWindow();

    // Saving a purchase of 20 lines, on a copy of the file.
    const QString copy = session.useCopy();
    if (copy.isEmpty())
        fail(QStringLiteral("cannot copy the database"));
    QList<PurchaseStore::Line> lines;
    {
        // Fewer than 20 materials are reused in turn through i % size. The quantities cycle 1.5,
        // 2.5 … 7.5 and then start again at i = 7.
        const Records materials = DBHelper::select(QStringLiteral("SELECT * FROM materials ORDER BY id LIMIT 20"));
        for (int i = 0; i < 20; ++i) {
            const Record &m = materials.at(i % materials.size());
            lines.append({m.value("id").toLongLong(), m.value("material").toString(), m.value("unit").toString(),
                          1.0 + i % 7 + 0.5});
        }
    }
    const QString date = dates::formatDay(Clock::now().date());
    // A second, bare connection to the copy carries the floor's saves.
    sqlite3 *writer = openBare(copy, true);
    std::vector<double> saves, floors;
    // The floor save and the program save alternate over 40 rounds, so any drift in the machine
    // touches both; each round adds two purchases.
    for (int i = 0; i < 40; ++i) {
        floors.push_back(bench::millis([&] { bareSave(writer, lines, date.toUtf8()); }));
        saves.push_back(bench::millis(
            [&] { PurchaseStore::save(QStringLiteral("Bench Supplier"), QStringLiteral("9800000000"), date, lines); }));
    }
    sqlite3_close(writer);
    const double saveFloor = median(floors);
    const double save = median(saves);
    results.append({"save 20 lines (median)", save, saveFloor, -1, QStringLiteral("< 2x floor"), save < 2 * saveFloor});
    // The application's connection is closed before the results are printed.
    DBHelper::closeForTesting();

    std::printf("\n%-26s %10s %10s %7s %9s  %s\n", "step", "ms", "floor ms", "ratio", "gap ms", "target");
    bool allMet = true;
    for (const Result &r : results) {
        // A negative gap prints as "-" for the steps that have no window.
        const QByteArray gap = r.gap >= 0 ? QByteArray::number(r.gap, 'f', 1) : QByteArray("-");
        std::printf("%-26s %10.2f %10.2f %7.2f %9s  %s %s\n", r.what, r.measured, r.floor,
                    r.floor > 0 ? r.measured / r.floor : 0.0, gap.constData(), qPrintable(r.target),
                    r.met ? "met" : "MISSED");
        bench::printFigure((QByteArray(r.what) + " ms").constData(), r.measured);
        allMet = allMet && r.met;
    }
    // A still window's longest stall over 2000 ms shows how much of every gap the machine causes
    // on its own.
    std::printf("an idle window in the same run: longest gap %.1f ms (the machine's own share of every gap)\n",
                bench::idleGap(2000));
    // Both peaks must stay under 300 MiB.
    const bool memoryMet = peakOpen < 300 && peakExport < 300;
    std::printf("\n%zu purchases listed; the month %s shows %zu\n", listed,
                qPrintable(monthStart.toString(QStringLiteral("MM/yyyy"))), monthShown);
    std::printf("peak memory: opening %.1f MiB, exporting %.1f MiB (target < 300 MiB) %s\n", peakOpen, peakExport,
                memoryMet ? "met" : "MISSED");
    // The run exits 0 only when every step and the memory target are met, and 1 otherwise.
    return allMet && memoryMet ? 0 : 1;
}
