// Crash soak, run by hand (not in CI): a child process saves documents in a loop through the
// program's own save functions while this process kills it with SIGKILL at random moments. After
// each kill the database is opened the way the program opens it and checked:
//   - integrity_check passes;
//   - every document is whole (a bill has all its lines and its total is their sum; a stock is
//     its start minus what was sold plus what was produced);
//   - every save that had returned before the kill is present.
//
//   build/tools/crash_soak [--kills N] [--dir DIR] [--seed S]
//
// The child writes one line per returned save to an acknowledgement file (unbuffered, so a line
// is in the kernel before the next save starts; SIGKILL does not lose it).
#include "core/bill.h"
#include "core/clock.h"
#include "database/db_helper.h"
#include "database/invoice_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kProducts = 6;
constexpr double kStartStock = 1000;

void say(const char *format, const QString &text = QString())
{
    std::printf(format, qPrintable(text));
    std::fflush(stdout);
}

// Points DBHelper at DIR/data/Bresnova/canteen_db.db.
void useFolder(const QString &dir)
{
    qputenv("XDG_DATA_HOME", (dir + QStringLiteral("/data")).toUtf8());
    qputenv("HOME", dir.toUtf8());
}

QString ackPath(const QString &dir)
{
    return dir + QStringLiteral("/acks.log");
}

// --- the child: saves until it is killed --------------------------------------------------------

struct Ack {
    int fd = -1;
    void line(const QByteArray &text)
    {
        const QByteArray l = text + '\n';
        if (::write(fd, l.constData(), size_t(l.size())) != l.size())
            _exit(5);
    }
};

void saveBill(QRandomGenerator &rng, Ack &ack, const QList<qint64> &ids)
{
    bill::Bill b;
    const int lines = 1 + int(rng.bounded(4));
    for (int i = 0; i < lines; ++i) {
        bill::Line l;
        const int p = int(rng.bounded(kProducts));
        l.productId = ids[p];
        l.productName = QStringLiteral("Product %1").arg(p);
        l.qty = 1 + rng.bounded(3);
        l.price = 5 + p;
        l.amount = l.price * double(l.qty);
        b.add(l);
    }
    // A number of its own per attempt: the invoice number says which attempt a row belongs to.
    const QString number = QStringLiteral("INV-") + QString::number(Clock::msecsSinceEpoch());
    try {
        const InvoiceStore::Saved saved = InvoiceStore::save(b, number, QStringLiteral("01/01/2025 10:00 AM"));
        ack.line("B " + saved.invoiceNo.toLatin1() + ' ' + QByteArray::number(lines));
    } catch (const InvoiceStore::Refused &) {
        // short stock: nothing written, nothing to acknowledge
    }
}

// The daily production entry's write: stock and history row in one transaction.
void saveProduction(QRandomGenerator &rng, Ack &ack, const QList<qint64> &ids)
{
    const qint64 id = ids[int(rng.bounded(kProducts))];
    const double qty = 1 + rng.bounded(5);
    DbTransaction t;
    DBHelper::updateProductQty(id, qty);
    DBHelper::insertHistory(id, qty);
    const qint64 historyId =
        DBHelper::selectOne(QStringLiteral("SELECT last_insert_rowid() AS id"))->value(QStringLiteral("id")).toLongLong();
    t.commit();
    ack.line("P " + QByteArray::number(historyId));
}

int runChild(const QString &dir, quint32 seed)
{
    useFolder(dir);
    Ack ack;
    ack.fd = ::open(QFile::encodeName(ackPath(dir)).constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (ack.fd < 0)
        return 2;
    QList<qint64> ids;
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT id FROM products ORDER BY id")))
        ids << r.value(QStringLiteral("id")).toLongLong();
    if (ids.size() != kProducts)
        return 3;
    QRandomGenerator rng(seed);
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
        return 6;
    for (;;) {
        try {
            if (rng.bounded(3) == 0)
                saveProduction(rng, ack, ids);
            else
                saveBill(rng, ack, ids);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            return 4;
        }
    }
}

// --- the parent: kills and checks --------------------------------------------------------------

struct Findings {
    int lost = 0;        // acknowledged, not in the database
    int halfWritten = 0; // a document not whole, or a stock that does not add up
    QStringList notes;
};

Findings check(const QString &dir)
{
    Findings f;
    // Opened as the program opens it: a hot journal left by the kill is rolled back here.
    const std::optional<Record> integrity = DBHelper::selectOne(QStringLiteral("PRAGMA integrity_check"));
    if (!integrity || integrity->first().toString() != QLatin1String("ok")) {
        ++f.halfWritten;
        f.notes << QStringLiteral("integrity_check failed");
    }

    // Bills: lines, totals.
    QHash<QString, int> linesOf;
    for (const Record &r : DBHelper::select(QStringLiteral(
             "SELECT i.invoice_no AS no, i.total_amount AS total, COUNT(it.id) AS n, COALESCE(SUM(it.amount), 0) AS sum "
             "FROM invoices i LEFT JOIN invoice_items it ON it.invoice_id = i.id GROUP BY i.id"))) {
        const QString no = r.value(QStringLiteral("no")).toString();
        linesOf.insert(no, r.value(QStringLiteral("n")).toInt());
        if (r.value(QStringLiteral("n")).toInt() == 0
            || r.value(QStringLiteral("total")).toDouble() != r.value(QStringLiteral("sum")).toDouble()) {
            ++f.halfWritten;
            f.notes << QStringLiteral("bill not whole: ") + no;
        }
    }
    if (DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoice_items WHERE invoice_id NOT IN "
                                           "(SELECT id FROM invoices)"))
            ->value(QStringLiteral("n"))
            .toInt()
        > 0) {
        ++f.halfWritten;
        f.notes << QStringLiteral("bill lines without their bill");
    }

    // Stocks: start - sold + produced.
    for (const Record &r : DBHelper::select(QStringLiteral(
             "SELECT p.id, p.product_name, p.qty, "
             "(SELECT COALESCE(SUM(qty), 0) FROM invoice_items it WHERE it.product_name = p.product_name) AS sold, "
             "(SELECT COALESCE(SUM(qty_added), 0) FROM product_history h WHERE h.product_id = p.id) AS made "
             "FROM products p"))) {
        const double expected =
            kStartStock - r.value(QStringLiteral("sold")).toDouble() + r.value(QStringLiteral("made")).toDouble();
        if (r.value(QStringLiteral("qty")).toDouble() != expected) {
            ++f.halfWritten;
            f.notes << QStringLiteral("stock does not add up: ") + r.value(QStringLiteral("product_name")).toString();
        }
    }

    // Everything acknowledged is there.
    QSet<qint64> history;
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT id FROM product_history")))
        history.insert(r.value(QStringLiteral("id")).toLongLong());
    QFile acks(ackPath(dir));
    if (acks.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : acks.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.value(0) == "B") {
                const auto it = linesOf.constFind(QString::fromLatin1(parts.value(1)));
                if (it == linesOf.constEnd()) {
                    ++f.lost;
                    f.notes << QStringLiteral("acknowledged bill missing: ") + QString::fromLatin1(parts.value(1));
                } else if (*it != parts.value(2).toInt()) {
                    ++f.halfWritten;
                    f.notes << QStringLiteral("bill has the wrong number of lines: ") + it.key();
                }
            } else if (parts.value(0) == "P" && !history.contains(parts.value(1).toLongLong())) {
                ++f.lost;
                f.notes << QStringLiteral("acknowledged production entry missing: ") + QString::fromLatin1(parts.value(1));
            }
        }
    }
    return f;
}

void setUp(const QString &dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    useFolder(dir);
    DBHelper::closeForTesting();
    for (int p = 0; p < kProducts; ++p) {
        DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Product %1").arg(p)},
                                 {QStringLiteral("qty"), kStartStock},
                                 {QStringLiteral("price"), 5.0 + p}});
    }
    DBHelper::closeForTesting();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QCoreApplication::setApplicationName(QStringLiteral("CanteenSoak"));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const QString dir = option("--dir", QStringLiteral("/tmp/canteen-soak"));
    if (args.contains(QStringLiteral("--child")))
        return runChild(dir, option("--seed", QStringLiteral("1")).toUInt());

    const int kills = option("--kills", QStringLiteral("1000")).toInt();
    QRandomGenerator rng(option("--seed", QStringLiteral("20261216")).toUInt());
    setUp(dir);
    say("Crash soak in %s\n", dir);

    int killed = 0;
    int cleanExits = 0;
    Findings total;
    QElapsedTimer clock;
    clock.start();
    while (killed < kills) {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--child"), QStringLiteral("--dir"), dir, QStringLiteral("--seed"),
                            QString::number(rng.generate())});
        child.start();
        if (!child.waitForStarted(5000) || !child.waitForReadyRead(10000)) {
            say("child did not start: %s\n", QString::fromLocal8Bit(child.readAllStandardError()));
            return 1;
        }
        // Anywhere from the first save to a few hundred later.
        usleep(useconds_t(rng.bounded(1000, 60000)));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        if (child.exitStatus() == QProcess::CrashExit)
            ++killed;
        else
            ++cleanExits;

        const Findings f = check(dir);
        DBHelper::closeForTesting();
        total.lost += f.lost;
        total.halfWritten += f.halfWritten;
        for (const QString &n : f.notes)
            say("  after kill: %s\n", n);
        if (!f.notes.isEmpty())
            break; // the database is not trustworthy from here on
        if (killed % 100 == 0 && killed > 0)
            say("%s\n", QStringLiteral("%1 kills, %2 lost, %3 half-written (%4 s)")
                            .arg(killed)
                            .arg(total.lost)
                            .arg(total.halfWritten)
                            .arg(clock.elapsed() / 1000));
    }
    int bills = 0, entries = 0;
    QFile acks(ackPath(dir));
    if (acks.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : acks.readAll().split('\n')) {
            bills += line.startsWith("B ");
            entries += line.startsWith("P ");
        }
    }
    say("%s\n", QStringLiteral("Done: %1 kills, %2 child exits without a kill; %3 bills and %4 production entries "
                               "acknowledged; lost %5, half-written %6")
                    .arg(killed)
                    .arg(cleanExits)
                    .arg(bills)
                    .arg(entries)
                    .arg(total.lost)
                    .arg(total.halfWritten));
    return total.lost == 0 && total.halfWritten == 0 ? 0 : 2;
}
