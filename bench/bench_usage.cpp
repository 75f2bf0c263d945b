// The usage report on a big database (made by gen_history): a month of production against the
// ingredient issue, expected usage from the recipes. Opening it for a month is set beside a floor
// measured in the same run: the same statements (production and issue of the month, and the
// materials, products and recipes read whole) stepped with the bare SQLite C API on a connection
// of its own. Target: within 2x of that
// floor and under 500 ms, on a worker (the window's longest still moment is shown beside it).
//
//   gen_history /tmp/canteen_5y.db && bench_usage /tmp/canteen_5y.db
//
// A file made before recipes existed (a copy brought up to date by bench_upgrade) has none: the
// benchmark then gives most products a recipe on its own copy, as the generator would.
#include "bench_support.h"

#include "database/recipe_store.h"
#include "pages/usage_report_page.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <fcntl.h>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Recipes for six products in seven, 2 to 6 of the first materials each (those the issue names).
void fillRecipes()
{
    QList<qint64> products;
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT id FROM products ORDER BY id")))
        products << r.value(QStringLiteral("id")).toLongLong();
    QList<qint64> materials;
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT id FROM materials ORDER BY id LIMIT 40")))
        materials << r.value(QStringLiteral("id")).toLongLong();
    std::mt19937 rng(7);
    for (qsizetype i = 0; i < products.size(); ++i) {
        if (i % 7 == 6 || materials.size() < 2)
            continue;
        QList<recipe::Line> lines;
        const int count = std::uniform_int_distribution<int>(2, 6)(rng);
        while (lines.size() < std::min<qsizetype>(count, materials.size())) {
            const qint64 m = materials[std::uniform_int_distribution<qsizetype>(0, materials.size() - 1)(rng)];
            if (std::none_of(lines.begin(), lines.end(), [m](const recipe::Line &l) { return l.materialId == m; }))
                lines.append({m, std::uniform_int_distribution<int>(5, 250)(rng) / 1000.0});
        }
        RecipeStore::save(products[i], lines);
    }
}

} // namespace

int main(int argc, char **argv)
{
    bench::Session session(argc, argv, "bench_usage");
    if (!session.ready())
        return 2;
    const QString copy = session.useCopy();
    if (copy.isEmpty()) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(session.path()));
        return 2;
    }
    const bool generated = DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM recipes"))
                               ->value(QStringLiteral("n"))
                               .toLongLong()
                           > 0;
    if (!generated)
        fillRecipes();
    DBHelper::exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    // The last whole month of the history.
    const qint64 lastDay = DBHelper::selectOne(QStringLiteral("SELECT max(day) AS d FROM product_history"))
                               ->value(QStringLiteral("d"))
                               .toLongLong();
    const QDate last = QDate::fromJulianDay(lastDay);
    const QDate from = QDate(last.year(), last.month(), 1).addMonths(-1);
    const QDate to = from.addMonths(1).addDays(-1);

    const bench::RawDb raw(copy);
    const QByteArray productionSql = RecipeStore::productionStatement().toUtf8();
    const QByteArray issueSql = RecipeStore::issueStatement().toUtf8();
    const QVariantList days{from.toJulianDay(), to.toJulianDay()};
    const qint64 produced = raw.step(productionSql.constData(), days);
    const qint64 issuedRows = raw.step(issueSql.constData(), days);
    QList<QByteArray> wholeSql;
    for (const QString &sql : RecipeStore::wholeTableStatements())
        wholeSql << sql.toUtf8();
    // The floor reads every row the report reads: the month's production and issue, and the
    // materials, products and recipes.
    const double floor = bench::bestOf(7, [&] {
        for (const QByteArray &sql : wholeSql)
            raw.step(sql.constData());
        raw.step(productionSql.constData(), days);
        raw.step(issueSql.constData(), days);
    });
    usage::Report report;
    usage::Inputs once = RecipeStore::readUsage(DBHelper::database(), from, to);
    const double readOnly = bench::bestOf(7, [&] { once = RecipeStore::readUsage(DBHelper::database(), from, to); });
    const double buildOnly = bench::bestOf(7, [&] { report = usage::build(once, Decimal::fromDouble(5)); });
    const double noWindow = bench::bestOf(7, [&] {
        report = usage::build(RecipeStore::readUsage(DBHelper::database(), from, to), Decimal::fromDouble(5));
    });

    UsageReportPage *page = nullptr;
    std::fflush(stdout);
    const int console = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    bench::resetPeakRss();
    // The screen opens on today; choosing the month is the read measured.
    session.openScreen(1, page, [&] { return page->report() != nullptr; });
    const bench::Probed month = bench::probeRuns(
        7, [&] { page->setDays(to, to); }, [&] { page->setDays(from, to); },
        [&] { return !page->isLoading() && page->report() && page->from() == from; });
    const double peak = bench::peakRssMiB();
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(devNull);
    close(console);

    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("%s to %s: %lld production entries, %lld issue lines, %lld report rows, %lld products without a"
                " recipe (recipes %s)\n",
                qPrintable(from.toString(Qt::ISODate)), qPrintable(to.toString(Qt::ISODate)), (long long)produced,
                (long long)issuedRows, (long long)report.rows.size(), (long long)report.withoutRecipe.size(),
                generated ? "from the generator" : "added by this benchmark");
    std::printf("%-34s %10s %10s %7s %9s\n", "step", "program ms", "floor ms", "ratio", "gap ms");
    std::printf("%-34s %10.2f %10.2f %7.2f %9s  (target < 2x) %s\n", "month read and built (no window)", noWindow,
                floor, noWindow / floor, "-", verdict(noWindow <= 2 * floor));
    std::printf("%-34s %10.2f %10.2f %7.2f %9s\n", "  of which the reads", readOnly, floor, readOnly / floor, "-");
    std::printf("%-34s %10.2f %10s %7s %9s\n", "  of which the exact sums", buildOnly, "-", "-", "-");
    std::printf("%-34s %10.2f %10.2f %7.2f %9.1f  (target < 2x: %s; < 500 ms on a worker: %s)\n",
                "open the usage report for a month", month.best, floor, month.best / floor, month.gap,
                verdict(month.best <= 2 * floor), verdict(month.best < 500));
    std::printf("an idle window in the same run: longest gap %.1f ms (the machine's own share of every gap)\n",
                bench::idleGap(2000));
    std::printf("peak memory %.1f MiB\n", peak);
    bench::printFigure("usage report, month (ms)", month.best);
    return 0;
}
