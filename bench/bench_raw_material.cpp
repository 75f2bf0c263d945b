// The raw-material screens on a big database (made by gen_history): opening the material and
// ingredient history, exporting its ingredients tab, and writing a submit of 20 issue lines.
// Each is set beside a floor measured in the same run with the bare SQLite C API on its own
// connection to the same file: the same statements stepped (for the export: the same cells
// written by the same workbook library in its constant-memory mode; for the submit: the same
// statements in one transaction), with the longest time the window stood still (probed every
// 10 ms) and the peak memory.
//
//   gen_history /tmp/canteen_5y.db && bench_raw_material /tmp/canteen_5y.db
//
// The submit writes, so the benchmark works on a copy of the file.
#include "bench_support.h"

#include "MyApp.h"
#include "database/ingredient_store.h"
#include "pages/raw_material_page.h"
#include "platform/save_dialog.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

sqlite3 *openBare(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(2);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    return stmt;
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}

// The submit's statements, bare: per line the material lookup, its stock update and the row.
void bareSubmit(sqlite3 *db, const QList<ingredientissue::Line> &lines)
{
    exec(db, "BEGIN");
    sqlite3_stmt *find = prepare(
        db, QStringLiteral("SELECT id, qty FROM materials WHERE material = ? AND unit = ? ORDER BY id DESC LIMIT 1"));
    sqlite3_stmt *update = prepare(db, QStringLiteral("UPDATE materials SET qty = ? WHERE id = ?"));
    sqlite3_stmt *insert =
        prepare(db, QStringLiteral("INSERT INTO ingredients (item_name, qty, unit, date) VALUES (?, ?, ?, ?)"));
    for (const ingredientissue::Line &line : lines) {
        const QByteArray name = line.itemName.toUtf8();
        const QByteArray unit = line.unit.toUtf8();
        const QByteArray date = line.date.toUtf8();
        sqlite3_bind_text(find, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(find, 2, unit.constData(), int(unit.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(find) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(find, 0);
            const double left = sqlite3_column_double(find, 1) - line.qty;
            sqlite3_reset(find);
            sqlite3_bind_double(update, 1, left);
            sqlite3_bind_int64(update, 2, id);
            sqlite3_step(update);
            sqlite3_reset(update);
        } else {
            sqlite3_reset(find);
        }
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, line.qty);
        sqlite3_bind_text(insert, 3, unit.constData(), int(unit.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(find);
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
}

} // namespace

int main(int argc, char **argv)
{
    bench::Session session(argc, argv, "bench_raw_material");
    if (!session.ready())
        return 2;
    const QString copy = session.useCopy();
    if (copy.isEmpty()) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(session.path()));
        return 2;
    }
    sqlite3 *bare = openBare(copy);
    const bench::RawDb raw(copy);
    const QByteArray materialsSql = IngredientStore::materialsStatement().toUtf8();
    const QByteArray ingredientsSql("SELECT date, item_name, qty, unit FROM ingredients ORDER BY date DESC, id DESC");
    const qint64 materials = raw.step(materialsSql.constData());
    const qint64 picks = raw.step(ingredientsSql.constData());
    const auto days = DBHelper::selectOne(QStringLiteral("SELECT count(DISTINCT date) AS d FROM ingredients"));
    const double perDay = double(picks) / std::max(1.0, days->value(QStringLiteral("d")).toDouble());

    const auto floor = [&] {
        raw.step(materialsSql.constData());
        raw.step(ingredientsSql.constData());
    };
    const double openFloor = bench::bestOf(5, floor);
    const double load = bench::bestOf(5, [] { IngredientStore::loadMaterials(DBHelper::database()); });

    RawMaterialPage *page = nullptr;
    // The console line of each load would only clutter the figures.
    std::fflush(stdout);
    const int console = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    bench::resetPeakRss();
    const bench::Probed open = session.openScreen(5, page, [&] { return page->loadsFinished() >= 1; });
    const double peakOpen = bench::peakRssMiB();

    const QString target = session.scratch() + QStringLiteral("/ingredients.xlsx");
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) { return std::optional<QString>(target); });
    page->tabs()->setCurrentIndex(1);
    // The floor writes the same text cells from rows read beforehand with the C API (the screen,
    // too, writes the rows it has already read).
    struct Cells {
        QByteArray date, name, qty, unit;
    };
    std::vector<Cells> cells;
    raw.step(ingredientsSql.constData(), {}, [&](sqlite3_stmt *st) {
        const auto text = [st](int c) {
            return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        };
        cells.push_back({text(0), text(1), text(2), text(3)});
    });
    const QString floorFile = session.scratch() + QStringLiteral("/floor.xlsx");
    const double exportFloor = bench::bestOf(3, [&] {
        bench::FloorBook book(floorFile);
        book.row({"Date", "Material", "Qty", "Unit"});
        for (const Cells &c : cells) {
            book.text(0, c.date.constData());
            book.text(1, c.name.constData());
            book.text(2, c.qty.constData());
            book.text(3, c.unit.constData());
            book.endRow();
        }
    });
    bench::resetPeakRss();
    const bench::Probed exported = bench::probeRuns(3, {}, [&] { page->ingredientsDownloadButton()->click(); },
                                                    [&] { return !page->isExporting(); });
    const double peakExport = bench::peakRssMiB();
    const double fileMiB = double(QFileInfo(target).size()) / (1024.0 * 1024.0);

    // 20 lines over the first materials, small enough never to run short.
    QList<ingredientissue::Line> lines;
    const Records stock = DBHelper::getMaterials();
    for (int i = 0; i < 20; ++i) {
        const Record &m = stock.at(i % stock.size());
        lines.append({textOf(m, QStringLiteral("material")), 0.001, textOf(m, QStringLiteral("unit")),
                      QStringLiteral("05/03/2031")});
    }
    std::vector<double> mine;
    std::vector<double> floors;
    for (int run = 0; run < 15; ++run) {
        mine.push_back(bench::millis([&] { IngredientStore::submit(lines); }));
        floors.push_back(bench::millis([&] { bareSubmit(bare, lines); }));
    }
    std::sort(mine.begin(), mine.end());
    std::sort(floors.begin(), floors.end());
    const auto median = [](const std::vector<double> &v) { return v[v.size() / 2]; };
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(devNull);
    close(console);

    std::printf("rows: %lld materials, %lld ingredient lines (%.1f a day)\n", (long long)materials,
                (long long)picks, perDay);
    std::printf("%-34s %10s %10s %7s %9s\n", "step", "program ms", "floor ms", "ratio", "gap ms");
    std::printf("%-34s %10.1f %10.1f %7.2f %9s\n", "history load (no window)", load, openFloor, load / openFloor, "-");
    std::printf("%-34s %10.1f %10.1f %7.2f %9.1f  (target < 2x or < 100 ms, gap < 100 ms)\n",
                "open the history screen", open.best, openFloor, open.best / openFloor, open.gap);
    std::printf("%-34s %10.1f %10.1f %7.2f %9.1f  (%.1f MiB file)\n", "export the ingredients tab", exported.best,
                exportFloor, exported.best / exportFloor, exported.gap, fileMiB);
    std::printf("%-34s %10.2f %10.2f %7.2f  (best)\n", "submit 20 lines", mine.front(), floors.front(),
                mine.front() / floors.front());
    std::printf("%-34s %10.2f %10.2f %7.2f  (median of 15)\n", "submit 20 lines", median(mine), median(floors),
                median(mine) / median(floors));
    std::printf("an idle window in the same run: longest gap %.1f ms (the machine's own share of every gap)\n",
                bench::idleGap(2000));
    std::printf("peak memory: opening %.1f MiB, exporting %.1f MiB (target < 300 MiB)\n", peakOpen, peakExport);
    sqlite3_close(bare);
    return 0;
}
