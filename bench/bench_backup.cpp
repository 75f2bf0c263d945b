// How long the counter is held up while a backup of the database is made: bills are saved every
// 20 ms on the program's own connection while the copy runs on a thread of its own, and each
// save's time is recorded. The same with VACUUM INTO for comparison.
//
//   build/bench/bench_backup /tmp/big.db      (a copy of the file is used; the file is not changed)
#include "bench_support.h"

#include "core/bill.h"
#include "database/backup.h"
#include "database/invoice_store.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <atomic>

namespace {

// Prints the reason and ends the process with status 1. It is used for setup errors, for a failed
// online backup and for any exception the bench catches.
[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_backup: %s\n", qPrintable(why));
    std::exit(1);
}

// Times are in ms. `saves` counts only saves that succeeded, while `failed` counts those that
// threw. The three times stay 0 when no save succeeded.
struct Latency {
    double median = 0, p99 = 0, max = 0;
    int saves = 0, failed = 0;
};

// Takes the times by value, so sorting never touches the caller's vector. For an even count the
// median is the upper middle: with 4 times it is index 2. The p99 index is min(size-1,
// floor(size*0.99)). With 100 saves that is index 99, the maximum. With 200 saves it is index 198.
Latency summarise(std::vector<double> ms, int failed)
{
    Latency l;
    l.failed = failed;
    l.saves = int(ms.size());
    if (ms.empty())
        return l;
    std::sort(ms.begin(), ms.end());
    l.median = ms[ms.size() / 2];
    l.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    l.max = ms.back();
    return l;
}

bill::Bill sampleBill(qint64 productId)
{
    bill::Bill b;
    bill::Line line;
    line.productId = productId;
    line.productName = QStringLiteral("Bench Tea");
    line.qty = 1;
    line.price = 10;
    line.amount = 10;
    b.add(line);
    return b;
}

// Saves a bill every 20 ms until `running` turns false; returns each save's time.
Latency counterWhile(const std::atomic<bool> &running, qint64 productId, int minimumSaves)
{
    std::vector<double> ms;
    int failed = 0;
    // Static, so invoice numbers keep counting across every call (idle run, both backup rounds,
    // VACUUM INTO) and never repeat within the process.
    static int number = 0;
    const bill::Bill b = sampleBill(productId);
    // Runs while the copy is in progress, or until `minimumSaves` attempts (successes plus
    // failures) are done. With `running` false and 100, exactly 100 saves are attempted. With 0,
    // the loop stops at the first check after the copy ends, which can mean zero saves.
    while (running.load() || int(ms.size()) + failed < minimumSaves) {
        QElapsedTimer t;
        // Only the save is timed; the 20 ms pause below lies outside the measurement.
        t.start();
        try {
            InvoiceStore::save(b, QStringLiteral("INV-BENCH-%1").arg(++number), QStringLiteral("01/01/2025 10:00 AM"));
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        } catch (const std::exception &) {
            // A failed save is counted but not timed, and the loop still pauses before the next
            // one.
            ++failed;
        }
        QThread::msleep(20);
    }
    return summarise(ms, failed);
}

void print(const char *what, const Latency &l, double seconds)
{
    std::printf("%-34s copy %6.2f s | bill save: median %6.2f ms  p99 %7.2f ms  max %7.2f ms  (%d saves, %d failed)\n",
                what, seconds, l.median, l.p99, l.max, l.saves, l.failed);
}

// Opens its own connection under a fresh UUID name, so it never clashes with the program's
// connection. Returns an empty string on success. If opening fails, that message is kept and the
// statement is not run.
QString vacuumInto(const QString &source, const QString &target)
{
    const QString name = QUuid::createUuid().toString();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(source);
        if (!db.open())
            error = db.lastError().text();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(target);
        if (error.isEmpty() && !q.exec())
            error = q.lastError().text();
    }
    // The inner block has already destroyed `db` and `q`, so the named connection is no longer in
    // use when it is removed.
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

int main(int argc, char **argv)
{
    // Home and data folders point into a temporary folder that is deleted when `home` goes out of
    // scope. They are set before the application object exists.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QCoreApplication::setApplicationName(QStringLiteral("CanteenBench"));
    QCoreApplication app(argc, argv);
    const QString source = app.arguments().value(1);
    if (source.isEmpty() || !QFileInfo(source).isFile())
        fail(QStringLiteral("give the five-year database (build/bench/gen_history /tmp/big.db)"));

    const QString live = DBHelper::databasePath();
    QDir().mkpath(QFileInfo(live).absolutePath());
    // The bench works only on this copy; the file named on the command line is never opened for
    // writing.
    if (!QFile::copy(source, live))
        fail(QStringLiteral("cannot copy ") + source);
    std::printf("Database: copy of %s (%.1f MB)\n\n", qPrintable(source), double(QFileInfo(live).size()) / 1e6);

    try {
        // A stock of 1e9 leaves room for every save in the run, since each save takes one unit.
        const qint64 product = DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Bench Tea")},
                                                        {QStringLiteral("qty"), 1e9},
                                                        {QStringLiteral("price"), 10.0}});
        std::atomic<bool> running{false};
        // With `running` already false, this is the baseline: exactly 100 saves with nothing else
        // running.
        const Latency idle = counterWhile(running, product, 100);
        print("no backup running", idle, 0);

        const QString out = home.path() + QStringLiteral("/copy.db");
        for (int round = 0; round < 2; ++round) {
            QFile::remove(out);
            running = true;
            double seconds = 0;
            QString error;
            // The lambda writes `error` and `seconds` by reference on the worker thread. They are
            // read only after `wait()` below. `running` is atomic because the counter loop reads
            // it meanwhile.
            QThread *worker = QThread::create([&] {
                QElapsedTimer t;
                t.start();
                error = Backup::copyDatabase(live, out).error;
                seconds = double(t.elapsed()) / 1000;
                running = false;
            });
            worker->start();
            // A minimum of 0 makes the counter stop as soon as the copy finishes.
            const Latency during = counterWhile(running, product, 0);
            worker->wait();
            delete worker;
            // A failed online backup ends the run. A failed VACUUM INTO below is only reported.
            if (!error.isEmpty())
                fail(error);
            print("online backup (batches, checked)", during, seconds);
        }

        // The previous round's copy is removed, because VACUUM INTO will not write over an
        // existing non-empty file.
        QFile::remove(out);
        running = true;
        double seconds = 0;
        QString error;
        QThread *worker = QThread::create([&] {
            QElapsedTimer t;
            t.start();
            error = vacuumInto(live, out);
            seconds = double(t.elapsed()) / 1000;
            running = false;
        });
        worker->start();
        const Latency during = counterWhile(running, product, 0);
        worker->wait();
        delete worker;
        // Timings are printed before the error check, so they appear even when VACUUM INTO failed.
        print("VACUUM INTO (for comparison)", during, seconds);
        if (!error.isEmpty())
            std::printf("  VACUUM INTO failed: %s\n", qPrintable(error));
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    DBHelper::closeForTesting();
    return 0;
}
