// A lunch rush on one server: N counters save bills as fast as they can from one shared
// catalogue while one more process books production entries, then every figure is checked on
// the server. Run by hand (bench/run_counters.sh starts a throwaway server), never in CI.
//
//   bench_counters [postgresql://…] [--counters N] [--seconds T] [--restarts K]
//                  [--restart-command "…"] [--work DIR]
//
// The database must be empty: the tool makes the schema and a catalogue of 40 products. Most
// products have stock to spare and are raised further by the production process; a few are
// scarce and never produced, so that sales run them out and some bills are refused. With
// --restarts the server is restarted K times during the run by the given command (spread evenly),
// and every counter has to reconnect and find out for each bill whose answer was lost whether it
// was stored.
//
// It prints bills per second, save latency p50/p99 and the checks:
//   - every bill a counter was told is saved (or found by its key after a reconnect) is on the
//     server with all its lines, and nothing else is;
//   - no invoice number and no document key repeats;
//   - every product's stock equals its start less what the saved bills sold plus what was produced;
//   - no refusal was wrong: a refusal named a scarce product (never produced, so its stock only
//     fell) whose final stock is below what that bill asked of it, and no plentiful product was
//     ever refused.
// Exit status 0 only when every check holds.
#include "core/bill.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "database/db_error.h"
#include "database/db_helper.h"
#include "database/document_key.h"
#include "database/engine.h"
#include "database/invoice_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr int kProducts = 40;
constexpr int kScarce = 6;                 // the last kScarce products: little stock, never produced
constexpr qint64 kPlentyStock = 100000000; // never runs out in a run
constexpr qint64 kScarceStock = 60;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_counters: %s\n", qPrintable(what));
    std::exit(2);
}

struct Options {
    QString address; // empty: the client library's PG* variables
    int counters = 4;
    int seconds = 20;
    int restarts = 0;
    QString restartCommand;
    QString work = QDir::tempPath() + QStringLiteral("/canteen-counters");
    // children
    QString role; // "counter", "producer" or empty for the coordinator
    int index = 0;
    qint64 startAt = 0;
    QString out;
};

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto next = [&]() {
            if (i + 1 >= args.size())
                fail(a + QStringLiteral(" needs a value"));
            return args[++i];
        };
        if (a == QLatin1String("--counters"))
            o.counters = next().toInt();
        else if (a == QLatin1String("--seconds"))
            o.seconds = next().toInt();
        else if (a == QLatin1String("--restarts"))
            o.restarts = next().toInt();
        else if (a == QLatin1String("--restart-command"))
            o.restartCommand = next();
        else if (a == QLatin1String("--work"))
            o.work = next();
        else if (a == QLatin1String("--role"))
            o.role = next();
        else if (a == QLatin1String("--index"))
            o.index = next().toInt();
        else if (a == QLatin1String("--start-at"))
            o.startAt = next().toLongLong();
        else if (a == QLatin1String("--out"))
            o.out = next();
        else if (a.startsWith(QLatin1String("postgresql:")))
            o.address = a;
        else
            fail(QStringLiteral("unknown argument ") + a);
    }
    if (o.counters < 1 || o.seconds < 1 || o.restarts < 0)
        fail(QStringLiteral("counters and seconds must be at least 1"));
    if (o.restarts > 0 && o.restartCommand.isEmpty())
        fail(QStringLiteral("--restarts needs --restart-command"));
    return o;
}

void useServer(const Options &o)
{
    ServerAddress address;
    if (!o.address.isEmpty()) {
        QString why;
        const std::optional<ServerAddress> parsed = ServerAddress::fromUrl(o.address, &why);
        if (!parsed)
            fail(why);
        address = *parsed;
    }
    DBHelper::useEngine(Engines::postgres(address));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Whether the connection still answers; a failure that leaves it answering was the database's
// own refusal, not a lost server.
bool answers()
{
    try {
        QSqlQuery q(DBHelper::database());
        return q.exec(QStringLiteral("SELECT 1")) && q.next();
    } catch (const std::exception &) {
        return false;
    }
}

// Whether a failed save met a server that went away, rather than a refusal it gave: the program's
// own reading of the error, or a connection that no longer answers.
bool serverWentAway(const std::exception &e)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    return (db && db->connectionLost()) || !answers();
}

// Opens the connection again until the server answers or `deadline` passes. There is no window
// and no watch here, so the tool itself says the server is back, as the watch would.
bool reconnect(qint64 deadline)
{
    while (nowMs() < deadline) {
        DBHelper::setServerAway(false);
        try {
            DBHelper::reconnect();
            if (answers())
                return true;
        } catch (const std::exception &) {
            // not back yet
        }
        QThread::msleep(100);
    }
    return false;
}

// --- one counter ----------------------------------------------------------------------------------

struct Product {
    qint64 id = 0;
    QString name;
    double price = 0;
    bool scarce = false;
};

std::vector<Product> catalogue()
{
    std::vector<Product> products;
    const Records rows = DBHelper::select(QStringLiteral("SELECT id, product_name, price FROM products ORDER BY id"));
    for (const Record &r : rows) {
        Product p;
        p.id = r.value(QStringLiteral("id")).toLongLong();
        p.name = r.value(QStringLiteral("product_name")).toString();
        p.price = r.value(QStringLiteral("price")).toDouble();
        p.scarce = products.size() >= size_t(kProducts - kScarce);
        products.push_back(p);
    }
    if (products.size() != size_t(kProducts))
        fail(QStringLiteral("the catalogue is not the one this tool made"));
    return products;
}

// A bill of 1-10 lines; a line takes a scarce product now and then.
bill::Bill randomBill(const std::vector<Product> &products, QRandomGenerator &random)
{
    bill::Bill b;
    const int lines = 1 + int(random.bounded(10));
    for (int i = 0; i < lines; ++i) {
        const bool scarce = random.bounded(100) < 2;
        const int pick = scarce ? kProducts - kScarce + int(random.bounded(kScarce))
                                : int(random.bounded(kProducts - kScarce));
        const Product &p = products[size_t(pick)];
        bill::Line line;
        line.productId = p.id;
        line.productName = p.name;
        line.qty = 1 + random.bounded(3);
        line.price = p.price;
        line.amount = (Decimal::fromDouble(p.price) * Decimal::fromScaled(line.qty)).toDouble();
        b.add(line);
    }
    return b;
}

QString linesText(const bill::Bill &b)
{
    QStringList parts;
    for (const bill::Line &l : b.lines())
        parts << QString::number(l.productId) + QLatin1Char(':') + QString::number(l.qty);
    return parts.join(QLatin1Char(';'));
}

int runCounter(const Options &o)
{
    useServer(o);
    QFile file(o.out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write ") + o.out);
    QTextStream out(&file);
    const std::vector<Product> products = catalogue();
    QRandomGenerator random(quint32(1000 + o.index));
    const QString counter = QStringLiteral("Counter %1").arg(o.index + 1);
    while (nowMs() < o.startAt)
        QThread::msleep(1);
    const qint64 end = o.startAt + qint64(o.seconds) * 1000;
    while (nowMs() < end) {
        const bill::Bill b = randomBill(products, random);
        // The key is made before the first try and kept for every try of this bill.
        const QString key = DocumentKey::make();
        QElapsedTimer timer;
        timer.start();
        int tries = 0;
        QString kind, number, note;
        for (;;) {
            ++tries;
            try {
                const InvoiceStore::Saved saved =
                    InvoiceStore::save(DBHelper::database(), b, QStringLiteral("INV-") + QString::number(Clock::msecsSinceEpoch()),
                                       dates::formatInvoiceMoment(Clock::now()), counter, key);
                kind = saved.earlier ? QStringLiteral("found")
                       : tries == 1  ? QStringLiteral("saved")
                                     : QStringLiteral("saved-after-retry");
                number = saved.invoiceNo;
                break;
            } catch (const InvoiceStore::Refused &r) {
                kind = QStringLiteral("refused");
                note = r.text();
                break;
            } catch (const std::exception &e) {
                if (!serverWentAway(e)) {
                    kind = QStringLiteral("failed");
                    note = QString::fromUtf8(e.what());
                    break;
                }
                // The server went away: the commit may or may not have reached it. Ask by key.
                if (!reconnect(end + 60000)) {
                    kind = QStringLiteral("unknown");
                    note = QString::fromUtf8(e.what());
                    break;
                }
                try {
                    if (const std::optional<InvoiceStore::Saved> found = InvoiceStore::findByKey(DBHelper::database(), key)) {
                        kind = QStringLiteral("found");
                        number = found->invoiceNo;
                        break;
                    }
                } catch (const std::exception &) {
                    // asked while the server went away again: the next try asks again
                }
            }
        }
        note.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out << kind << '\t' << key << '\t' << number << '\t' << QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 3)
            << '\t' << linesText(b) << '\t' << tries << '\t' << note << '\n';
    }
    out.flush();
    return 0;
}

// --- the production process -----------------------------------------------------------------------

int runProducer(const Options &o)
{
    useServer(o);
    QFile file(o.out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write ") + o.out);
    QTextStream out(&file);
    const std::vector<Product> products = catalogue();
    QRandomGenerator random(7);
    while (nowMs() < o.startAt)
        QThread::msleep(1);
    const qint64 end = o.startAt + qint64(o.seconds) * 1000;
    while (nowMs() < end) {
        const Product &p = products[size_t(random.bounded(kProducts - kScarce))];
        const qint64 qty = 1 + random.bounded(50);
        const QString key = DocumentKey::make();
        QString kind;
        for (;;) {
            try {
                // As the production screen books an entry: stock and history row with its key.
                DbTransaction transaction;
                const QSqlDatabase db = DBHelper::database();
                DocumentKey::refuseIfSaved(db, key);
                DBHelper::updateProductQty(p.id, double(qty));
                DBHelper::insertHistory(p.id, double(qty));
                DocumentKey::claimOrRefuse(db, key, DocumentKey::kProduction, p.id);
                transaction.commit();
                kind = QStringLiteral("produced");
                break;
            } catch (const DocumentKey::AlreadySaved &) {
                kind = QStringLiteral("produced"); // an earlier try with this key is stored
                break;
            } catch (const std::exception &e) {
                if (!serverWentAway(e)) {
                    kind = QStringLiteral("failed");
                    break;
                }
                if (!reconnect(end + 60000)) {
                    kind = QStringLiteral("unknown");
                    break;
                }
                try {
                    if (DocumentKey::find(DBHelper::database(), key)) {
                        kind = QStringLiteral("produced");
                        break;
                    }
                } catch (const std::exception &) {
                }
            }
        }
        out << kind << '\t' << key << '\t' << p.id << '\t' << qty << '\n';
        QThread::msleep(20);
    }
    out.flush();
    return 0;
}

// --- the coordinator ------------------------------------------------------------------------------

QStringList childArgs(const Options &o, const QString &role, int index, qint64 startAt, const QString &out)
{
    QStringList args{QStringLiteral("--role"), role, QStringLiteral("--index"), QString::number(index),
                     QStringLiteral("--seconds"), QString::number(o.seconds), QStringLiteral("--start-at"),
                     QString::number(startAt), QStringLiteral("--out"), out};
    if (!o.address.isEmpty())
        args << o.address;
    return args;
}

struct Outcome {
    QString kind, key, number;
    double ms = 0;
    QList<QPair<qint64, qint64>> lines; // product id, quantity
    int tries = 0;
    QString note;
};

QList<QStringList> readTsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("a process wrote nothing: ") + path);
    QList<QStringList> rows;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty())
            rows << line.split(QLatin1Char('\t'));
    }
    return rows;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

Decimal stockOf(const QVariant &v)
{
    return Decimal::fromDouble(v.toDouble());
}

int coordinate(const Options &o)
{
    useServer(o);
    QDir().mkpath(o.work);
    if (!DBHelper::select(QStringLiteral("SELECT id FROM products LIMIT 1")).isEmpty())
        fail(QStringLiteral("the database is not empty: give this tool a new one"));
    QHash<qint64, Decimal> start;
    for (int i = 0; i < kProducts; ++i) {
        const bool scarce = i >= kProducts - kScarce;
        const qint64 qty = scarce ? kScarceStock : kPlentyStock;
        const double price = 10 + i + (i % 4) * 0.25;
        const qint64 id = DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Item %1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                                                   {QStringLiteral("qty"), double(qty)},
                                                   {QStringLiteral("price"), price}});
        start.insert(id, Decimal::fromScaled(qty));
    }
    DBHelper::close();

    // Every process starts at the same moment, once all have connected.
    const qint64 startAt = nowMs() + 2000;
    std::vector<std::unique_ptr<QProcess>> children;
    const QString program = QCoreApplication::applicationFilePath();
    for (int i = 0; i <= o.counters; ++i) {
        const bool producer = i == o.counters;
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        const QString out = o.work + (producer ? QStringLiteral("/producer.tsv") : QStringLiteral("/counter-%1.tsv").arg(i));
        p->start(program, childArgs(o, producer ? QStringLiteral("producer") : QStringLiteral("counter"), i, startAt, out));
        if (!p->waitForStarted())
            fail(QStringLiteral("a process did not start"));
        children.push_back(std::move(p));
    }
    for (int k = 1; k <= o.restarts; ++k) {
        const qint64 at = startAt + qint64(o.seconds) * 1000 * k / (o.restarts + 1);
        while (nowMs() < at)
            QThread::msleep(10);
        const qint64 before = nowMs();
        const int rc = QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), o.restartCommand});
        std::printf("restart %d at %.1f s: exit %d, %lld ms\n", k, double(before - startAt) / 1000.0, rc,
                    static_cast<long long>(nowMs() - before));
        std::fflush(stdout);
    }
    for (auto &p : children) {
        if (!p->waitForFinished(int(o.seconds) * 1000 + 180000) || p->exitCode() != 0)
            fail(QStringLiteral("a process did not finish cleanly"));
    }

    // What the processes were told.
    QList<Outcome> bills;
    for (int i = 0; i < o.counters; ++i) {
        for (const QStringList &row : readTsv(o.work + QStringLiteral("/counter-%1.tsv").arg(i))) {
            if (row.size() < 7)
                fail(QStringLiteral("a counter's record is cut short"));
            Outcome b;
            b.kind = row[0];
            b.key = row[1];
            b.number = row[2];
            b.ms = row[3].toDouble();
            for (const QString &part : row[4].split(QLatin1Char(';'))) {
                const QStringList idQty = part.split(QLatin1Char(':'));
                b.lines << qMakePair(idQty[0].toLongLong(), idQty[1].toLongLong());
            }
            b.tries = row[5].toInt();
            b.note = row[6];
            bills << b;
        }
    }
    QHash<qint64, Decimal> produced;
    int productions = 0, productionTrouble = 0;
    for (const QStringList &row : readTsv(o.work + QStringLiteral("/producer.tsv"))) {
        if (row[0] != QLatin1String("produced")) {
            ++productionTrouble;
            continue;
        }
        ++productions;
        produced[row[2].toLongLong()] = produced.value(row[2].toLongLong()) + Decimal::fromScaled(row[3].toLongLong());
    }

    QMap<QString, int> kinds;
    std::vector<double> latencies, firstTry;
    QHash<QString, const Outcome *> storedByKey;
    for (const Outcome &b : bills) {
        ++kinds[b.kind];
        if (b.kind == QLatin1String("saved") || b.kind == QLatin1String("saved-after-retry") || b.kind == QLatin1String("found")) {
            latencies.push_back(b.ms);
            storedByKey.insert(b.key, &b);
        }
        if (b.kind == QLatin1String("saved"))
            firstTry.push_back(b.ms);
    }

    // What the server holds.
    useServer(o);
    int problems = 0;
    const auto problem = [&problems](const QString &what) {
        if (++problems <= 20)
            std::printf("  PROBLEM: %s\n", qPrintable(what));
    };
    QHash<QString, QList<QPair<qint64, qint64>>> linesOnServer; // key -> lines
    QHash<QString, QString> numberOnServer;
    {
        QHash<QString, qint64> idOfName;
        for (const Record &r : DBHelper::select(QStringLiteral("SELECT id, product_name FROM products")))
            idOfName.insert(r.value(QStringLiteral("product_name")).toString(), r.value(QStringLiteral("id")).toLongLong());
        QSqlQuery q(DBHelper::database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT d.doc_key, i.invoice_no, it.product_name, it.qty FROM invoices i"
                                   " JOIN invoice_items it ON it.invoice_id = i.id"
                                   " LEFT JOIN saved_documents d ON d.kind = 'bill' AND d.doc_id = i.id ORDER BY i.id, it.id")))
            fail(DbError(q.lastError()).text());
        while (q.next()) {
            const QString key = q.value(0).toString();
            numberOnServer.insert(key, q.value(1).toString());
            linesOnServer[key] << qMakePair(idOfName.value(q.value(2).toString()), qint64(q.value(3).toDouble()));
        }
    }
    const qint64 invoicesOnServer =
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoices"))->value(QStringLiteral("n")).toLongLong();
    const qint64 repeatedNumbers = DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM (SELECT invoice_no FROM invoices"
                                                                      " GROUP BY invoice_no HAVING count(*) > 1) r"))
                                       ->value(QStringLiteral("n")).toLongLong();
    const qint64 repeatedKeys = DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM (SELECT doc_id FROM saved_documents"
                                                                   " WHERE kind = 'bill' GROUP BY doc_id HAVING count(*) > 1) r"))
                                    ->value(QStringLiteral("n")).toLongLong();
    if (repeatedNumbers != 0)
        problem(QStringLiteral("%1 invoice numbers repeat").arg(repeatedNumbers));
    if (repeatedKeys != 0)
        problem(QStringLiteral("%1 bills are stored under more than one key").arg(repeatedKeys));

    int lost = 0, doubled = 0, wrongLines = 0;
    for (auto it = storedByKey.cbegin(); it != storedByKey.cend(); ++it) {
        if (!linesOnServer.contains(it.key())) {
            ++lost;
            problem(QStringLiteral("bill %1 was reported saved but is not on the server").arg(it.key()));
            continue;
        }
        if (numberOnServer.value(it.key()) != it.value()->number)
            problem(QStringLiteral("bill %1 has number %2 on the server, %3 at the counter")
                        .arg(it.key(), numberOnServer.value(it.key()), it.value()->number));
        if (linesOnServer.value(it.key()) != it.value()->lines) {
            ++wrongLines;
            problem(QStringLiteral("bill %1 has other lines on the server").arg(it.key()));
        }
    }
    for (auto it = linesOnServer.cbegin(); it != linesOnServer.cend(); ++it) {
        if (!storedByKey.contains(it.key())) {
            ++doubled;
            problem(QStringLiteral("bill %1 is on the server but no counter was told it was saved").arg(it.key()));
        }
    }
    if (invoicesOnServer != storedByKey.size()) {
        doubled += int(std::max<qint64>(0, invoicesOnServer - storedByKey.size() - doubled));
        problem(QStringLiteral("%1 invoices on the server, %2 saved at the counters").arg(invoicesOnServer).arg(storedByKey.size()));
    }

    // Stock: start less sold plus produced, exactly; sold as the counters were told.
    QHash<qint64, Decimal> sold;
    QHash<qint64, Decimal> finalStock;
    for (const Outcome *b : std::as_const(storedByKey))
        for (const auto &[id, qty] : b->lines)
            sold[id] = sold.value(id) + Decimal::fromScaled(qty);
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT id, qty FROM products")))
        finalStock.insert(r.value(QStringLiteral("id")).toLongLong(), stockOf(r.value(QStringLiteral("qty"))));
    int stockMismatches = 0;
    for (auto it = start.cbegin(); it != start.cend(); ++it) {
        const Decimal expected = it.value() - sold.value(it.key()) + produced.value(it.key());
        if (finalStock.value(it.key()) != expected) {
            ++stockMismatches;
            problem(QStringLiteral("product %1: stock %2, expected %3")
                        .arg(it.key())
                        .arg(finalStock.value(it.key()).toDouble(), 0, 'f', 3)
                        .arg(expected.toDouble(), 0, 'f', 3));
        }
        if (finalStock.value(it.key()) < Decimal())
            problem(QStringLiteral("product %1 is oversold").arg(it.key()));
    }
    const qint64 producedOnServer =
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM product_history"))->value(QStringLiteral("n")).toLongLong();
    if (producedOnServer != productions)
        problem(QStringLiteral("%1 production entries on the server, %2 reported").arg(producedOnServer).arg(productions));

    // Refusals: only a scarce product, and only when its stock (which only fell) was short.
    QHash<QString, qint64> idOfName;
    QSet<qint64> scarce;
    {
        const Records rows = DBHelper::select(QStringLiteral("SELECT id, product_name FROM products ORDER BY id"));
        for (int i = 0; i < rows.size(); ++i) {
            const qint64 id = rows[i].value(QStringLiteral("id")).toLongLong();
            idOfName.insert(rows[i].value(QStringLiteral("product_name")).toString(), id);
            if (i >= kProducts - kScarce)
                scarce.insert(id);
        }
    }
    int wrongRefusals = 0;
    for (const Outcome &b : bills) {
        if (b.kind != QLatin1String("refused"))
            continue;
        const QString prefix = QStringLiteral("Exception: Insufficient stock for ");
        const qint64 id = b.note.startsWith(prefix) ? idOfName.value(b.note.mid(prefix.size()), 0) : 0;
        qint64 asked = 0;
        for (const auto &[lineId, qty] : b.lines)
            if (lineId == id)
                asked += qty;
        if (id == 0 || !scarce.contains(id) || asked == 0 || !(finalStock.value(id) < Decimal::fromScaled(asked))) {
            ++wrongRefusals;
            problem(QStringLiteral("refusal \"%1\" was wrong").arg(b.note));
        }
    }
    const int failed = kinds.value(QStringLiteral("failed")) + kinds.value(QStringLiteral("unknown"));
    if (failed != 0)
        problem(QStringLiteral("%1 saves failed for another reason than stock").arg(failed));
    if (productionTrouble != 0)
        problem(QStringLiteral("%1 production entries failed").arg(productionTrouble));

    const int stored = int(storedByKey.size());
    std::printf("counters=%d seconds=%d restarts=%d\n", o.counters, o.seconds, o.restarts);
    std::printf("bills: %d saved, %d saved after a retry, %d found by key after a lost answer, %d refused (stock), %d failed\n",
                kinds.value(QStringLiteral("saved")), kinds.value(QStringLiteral("saved-after-retry")),
                kinds.value(QStringLiteral("found")), kinds.value(QStringLiteral("refused")), failed);
    std::printf("production entries: %d\n", productions);
    std::printf("@ counters n=%d restarts=%d bills_per_s=%.1f p50_ms=%.2f p99_ms=%.2f first_try_p99_ms=%.2f max_ms=%.1f "
                "lost=%d doubled=%d wrong_lines=%d stock_mismatches=%d wrong_refusals=%d repeated_numbers=%lld problems=%d\n",
                o.counters, o.restarts, double(stored) / o.seconds, percentile(latencies, 0.50), percentile(latencies, 0.99),
                percentile(firstTry, 0.99), percentile(latencies, 1.0), lost, doubled, wrongLines, stockMismatches,
                wrongRefusals, static_cast<long long>(repeatedNumbers), problems);
    return problems == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parse(app.arguments());
    try {
        if (o.role == QLatin1String("counter"))
            return runCounter(o);
        if (o.role == QLatin1String("producer"))
            return runProducer(o);
        return coordinate(o);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}
