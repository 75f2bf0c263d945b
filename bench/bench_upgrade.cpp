// The schema upgrade of a file made by an earlier version (gen_history writes the first schema
// when built before the day columns existed; `--as-version-one` below takes any file back to it):
// how long it takes, how many rows it prepares and how often it reports progress.
//
//   gen_history /tmp/big.db && bench_upgrade /tmp/big.db [upgraded.db]
//
// The upgraded copy is thrown away, unless a second path is given: it is then kept there, so that
// the other benchmarks start from a file that is already up to date.
#include "bench_support.h"

#include "database/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

bool exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Takes a copy back to the first schema: what the upgrade adds is removed again.
bool backToVersionOne(QSqlDatabase &db)
{
    QSqlQuery q(db);
    QStringList drops;
    q.exec(
        QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL"));
    while (q.next())
        drops << QStringLiteral("DROP %1 %2").arg(q.value(0).toString().toUpper(), q.value(1).toString());
    q.finish();
    for (const QString &sql : drops)
        if (!exec(db, sql))
            return false;
    exec(db, QStringLiteral("DROP TABLE IF EXISTS invoice_tally"));
    for (const auto &[table, column] : {std::pair{"invoices", "day"},
                                        {"invoices", "minute"},
                                        {"product_history", "day"},
                                        {"purchases", "day"},
                                        {"ingredients", "day"},
                                        {"expenses", "expense_day"}}) {
        if (db.record(QString::fromLatin1(table)).contains(QString::fromLatin1(column)))
            if (!exec(db, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                              .arg(QString::fromLatin1(table), QString::fromLatin1(column))))
                return false;
    }
    return exec(db, QStringLiteral("PRAGMA user_version = 1")) && exec(db, QStringLiteral("VACUUM"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_upgrade <file.db> [upgraded.db]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString copy = args.size() > 2 ? args[2] : dir.filePath(QStringLiteral("upgrade.db"));
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(suffix));
    if (!QFile::copy(args[1], copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(args[1]));
        return 2;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    int code = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(copy);
        if (!db.open() || !exec(db, QStringLiteral("PRAGMA journal_mode = WAL"))
            || !exec(db, QStringLiteral("PRAGMA synchronous = FULL")))
            return 2;
        if (Schema::versionOf(db) >= 2 && !backToVersionOne(db))
            return 2;
        qint64 reports = 0, rows = 0;
        double longest = 0;
        QElapsedTimer sinceReport;
        sinceReport.start();
        const double ms = bench::millis([&] {
            Schema::bringUpToDate(db, [&](qint64 done, qint64 total) {
                longest = std::max(longest, double(sinceReport.nsecsElapsed()) / 1e6);
                sinceReport.restart();
                ++reports;
                rows = total;
                return done <= total;
            });
        });
        const bool met = ms < 10000;
        std::printf("schema upgrade: %lld rows in %.1f s, %lld progress reports, longest between two %.0f ms"
                    " (target: under 10 s with progress) %s\n",
                    rows, ms / 1000, reports, longest, met ? "met" : "MISSED");
        std::printf("@ upgrade.s %.2f\n@ upgrade.longest_step_ms %.0f\n", ms / 1000, longest);
        code = met ? 0 : 1;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return code;
}
