// Crash soak, run by hand (not in CI): a child process saves documents in a loop through the
// program's own save functions while this process kills it with SIGKILL at random moments. After
// each kill the database is opened the way the program opens it and checked:
//   - integrity_check passes;
//   - every document is whole (a bill has all its lines and its total is their sum, a purchase
//     and an ingredient issue all their lines; a product's stock is its start minus what was
//     sold plus what was produced, a material's its start plus what was bought minus what was
//     issued);
//   - every save that had returned before the kill is present;
//   - every dated row has beside its text the day that text names, and the count of listed bills kept by the
//     file's triggers is what counting the bills again gives (and the same for production entries
//     by product).
//
//   build/tools/crash_soak [--kills N] [--dir DIR] [--seed S]
//
// DIR is emptied at the start of each soak, so it must be one the soak made (it leaves a marker
// file in it) or an empty or missing folder; any other folder is refused and left alone.
//
// The child writes one line per returned save to an acknowledgement file (unbuffered, so a line
// is in the kernel before the next save starts; SIGKILL does not lose it).
#include "core/bill.h"
#include "core/clock.h"
#include "database/day_columns.h"
#include "database/db_helper.h"
#include "database/ingredient_store.h"
#include "database/invoice_store.h"
#include "database/purchase_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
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
constexpr int kMaterials = 4;
// Enough that no issue of a soak is ever short: every issue the child starts is written whole.
constexpr double kStartMaterial = 1e9;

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
    const qint64 historyId = DBHelper::selectOne(QStringLiteral("SELECT last_insert_rowid() AS id"))
                                 ->value(QStringLiteral("id"))
                                 .toLongLong();
    t.commit();
    ack.line("P " + QByteArray::number(historyId));
}

QString materialName(int m)
{
    return QStringLiteral("Material %1").arg(m);
}

// A purchase of 1-4 lines (a material may come twice). Its contact field holds its number of
// lines, so the check can tell whether a purchase it finds is whole, acknowledged or not.
void savePurchase(QRandomGenerator &rng, Ack &ack, const QList<qint64> &materialIds)
{
    QList<PurchaseStore::Line> lines;
    const int count = 1 + int(rng.bounded(4));
    for (int i = 0; i < count; ++i) {
        const int m = int(rng.bounded(kMaterials));
        lines << PurchaseStore::Line{materialIds[m], materialName(m), QStringLiteral("kg"),
                                     double(1 + rng.bounded(10))};
    }
    const qint64 id = PurchaseStore::save(QStringLiteral("Soak Supplier"), QString::number(count),
                                          QStringLiteral("01/01/2025"), lines);
    ack.line("U " + QByteArray::number(id) + ' ' + QByteArray::number(count));
}

// An ingredient issue of 1-4 lines. The rows of one issue share a date text of their own that
// also holds the issue's number of lines ("seed.attempt.lines").
void saveIssue(QRandomGenerator &rng, Ack &ack, quint32 seed, int attempt)
{
    const int count = 1 + int(rng.bounded(4));
    const QString token = QStringLiteral("%1.%2.%3").arg(seed).arg(attempt).arg(count);
    QList<ingredientissue::Line> lines;
    for (int i = 0; i < count; ++i)
        lines << ingredientissue::Line{materialName(int(rng.bounded(kMaterials))), double(1 + rng.bounded(5)),
                                       QStringLiteral("kg"), token};
    for (const ingredientissue::Outcome o : IngredientStore::submit(lines)) {
        if (o != ingredientissue::Outcome::Written) {
            std::fprintf(stderr, "child: an issue line was not written\n");
            _exit(7);
        }
    }
    ack.line("I " + token.toLatin1() + ' ' + QByteArray::number(count));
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
    QList<qint64> materialIds;
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT id FROM materials ORDER BY id")))
        materialIds << r.value(QStringLiteral("id")).toLongLong();
    if (materialIds.size() != kMaterials)
        return 3;
    QRandomGenerator rng(seed);
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
        return 6;
    for (int attempt = 0;; ++attempt) {
        try {
            switch (rng.bounded(5)) {
            case 0: saveProduction(rng, ack, ids); break;
            case 1: savePurchase(rng, ack, materialIds); break;
            case 2: saveIssue(rng, ack, seed, attempt); break;
            default: saveBill(rng, ack, ids);
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            return 4;
        }
    }
}

// --- the parent: kills and checks --------------------------------------------------------------

// Counted per kind of document ("bill", "production entry", "purchase", "ingredient issue"; a
// stock that does not add up counts for "product stock" or "material stock", a failed integrity
// check for "database").
struct Findings {
    QMap<QString, int> lost;        // acknowledged, not in the database
    QMap<QString, int> halfWritten; // a document not whole, or a stock that does not add up
    QStringList notes;

    void missing(const QString &kind, const QString &note)
    {
        ++lost[kind];
        notes << note;
    }
    void notWhole(const QString &kind, const QString &note)
    {
        ++halfWritten[kind];
        notes << note;
    }
    void add(const Findings &other)
    {
        for (auto it = other.lost.cbegin(); it != other.lost.cend(); ++it)
            lost[it.key()] += it.value();
        for (auto it = other.halfWritten.cbegin(); it != other.halfWritten.cend(); ++it)
            halfWritten[it.key()] += it.value();
    }
    static int sum(const QMap<QString, int> &counts)
    {
        int n = 0;
        for (int c : counts)
            n += c;
        return n;
    }
    int lostCount() const { return sum(lost); }
    int halfCount() const { return sum(halfWritten); }
};

// Kills after which the write-ahead log held saves that the file did not: the check then read
// them through the log's recovery.
int g_killsWithLog = 0;

Findings check(const QString &dir)
{
    Findings f;
    // The log and its index as the kill left them: private like the database, and never removed
    // before the check, so that what the kill left in them is what is checked.
    const QString path = DBHelper::databasePath();
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString beside = path + QLatin1String(suffix);
        if (QFile::exists(beside)
            && (QFile::permissions(beside)
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)))
            f.notWhole(QStringLiteral("database"), beside + QStringLiteral(" is open to others"));
    }
    g_killsWithLog += QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    // Opened as the program opens it: a hot journal left by the kill is rolled back here, a
    // write-ahead log recovered.
    const std::optional<Record> integrity = DBHelper::selectOne(QStringLiteral("PRAGMA integrity_check"));
    if (!integrity || integrity->first().toString() != QLatin1String("ok")) {
        f.notWhole(QStringLiteral("database"), QStringLiteral("integrity_check failed"));
    }
    if (!DBHelper::usesWriteAheadLog())
        f.notWhole(QStringLiteral("database"), QStringLiteral("the database does not keep a write-ahead log"));

    // Days beside every dated row, as the rule reads its text, and the tally.
    for (const DayColumns::Dated &d : DayColumns::kDated) {
        const QString sql = QStringLiteral("SELECT %1 AS t, %2 AS d FROM %3")
                                .arg(QString::fromLatin1(d.dateColumn), QString::fromLatin1(d.dayColumn),
                                     QString::fromLatin1(d.table));
        for (const Record &r : DBHelper::select(sql)) {
            const QVariant want = d.iso ? DayColumns::dayOfIso(r.value(QStringLiteral("t")))
                                        : DayColumns::dayOfStored(r.value(QStringLiteral("t")));
            const QVariant got = r.value(QStringLiteral("d"));
            if (want.isNull() != got.isNull() || (!want.isNull() && want.toLongLong() != got.toLongLong())) {
                f.notWhole(QStringLiteral("database"), QStringLiteral("a row without its day in ") + d.table);
                break;
            }
        }
    }
    const auto tally = [](const QString &sql) {
        QMap<QPair<qint64, qint64>, qint64> out;
        for (const Record &r : DBHelper::select(sql))
            if (r.value(QStringLiteral("n")).toLongLong() != 0)
                out.insert({r.value(QStringLiteral("d")).toLongLong(), r.value(QStringLiteral("b")).toLongLong()},
                           r.value(QStringLiteral("n")).toLongLong());
        return out;
    };
    if (tally(QStringLiteral("SELECT day AS d, block AS b, shown AS n FROM invoice_tally"))
        != tally(QStringLiteral("SELECT coalesce(day, -1) AS d, id >> 10 AS b, COUNT(*) AS n FROM invoices"
                                " WHERE status IS NOT 'close' AND date <> '' GROUP BY 1, 2")))
        f.notWhole(QStringLiteral("bill"), QStringLiteral("the count of listed bills differs from the bills"));
    if (tally(QStringLiteral("SELECT product_id AS d, 0 AS b, entries AS n FROM production_tally"))
        != tally(QStringLiteral("SELECT product_id AS d, 0 AS b, COUNT(*) AS n FROM product_history"
                                " WHERE product_id IS NOT NULL GROUP BY 1")))
        f.notWhole(QStringLiteral("production entry"),
                   QStringLiteral("the count of production entries by product differs from the entries"));

    // Bills: lines, totals.
    QHash<QString, int> linesOf;
    for (const Record &r : DBHelper::select(
             QStringLiteral("SELECT i.invoice_no AS no, i.total_amount AS total, COUNT(it.id) AS n, "
                            "COALESCE(SUM(it.amount), 0) AS sum "
                            "FROM invoices i LEFT JOIN invoice_items it ON it.invoice_id = i.id GROUP BY i.id"))) {
        const QString no = r.value(QStringLiteral("no")).toString();
        linesOf.insert(no, r.value(QStringLiteral("n")).toInt());
        if (r.value(QStringLiteral("n")).toInt() == 0
            || r.value(QStringLiteral("total")).toDouble() != r.value(QStringLiteral("sum")).toDouble()) {
            f.notWhole(QStringLiteral("bill"), QStringLiteral("bill not whole: ") + no);
        }
    }
    if (DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM invoice_items WHERE invoice_id NOT IN "
                                           "(SELECT id FROM invoices)"))
            ->value(QStringLiteral("n"))
            .toInt()
        > 0) {
        f.notWhole(QStringLiteral("bill"), QStringLiteral("bill lines without their bill"));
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
            f.notWhole(QStringLiteral("product stock"),
                       QStringLiteral("stock does not add up: ") + r.value(QStringLiteral("product_name")).toString());
        }
    }

    // Purchases: each has the number of lines its contact field gives.
    QHash<qint64, int> purchaseLines;
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT p.id, p.contact_no AS wanted, (SELECT COUNT(*) FROM "
                                                           "purchase_items pi WHERE pi.purchase_id = p.id) "
                                                           "AS n FROM purchases p"))) {
        const qint64 id = r.value(QStringLiteral("id")).toLongLong();
        const int n = r.value(QStringLiteral("n")).toInt();
        purchaseLines.insert(id, n);
        if (n != r.value(QStringLiteral("wanted")).toInt()) {
            f.notWhole(QStringLiteral("purchase"), QStringLiteral("purchase not whole: %1").arg(id));
        }
    }
    if (DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM purchase_items WHERE purchase_id NOT IN "
                                           "(SELECT id FROM purchases)"))
            ->value(QStringLiteral("n"))
            .toInt()
        > 0) {
        f.notWhole(QStringLiteral("purchase"), QStringLiteral("purchase lines without their purchase"));
    }

    // Ingredient issues: the rows sharing a date text are one issue, whose line count ends it.
    QHash<QString, int> issueLines;
    for (const Record &r :
         DBHelper::select(QStringLiteral("SELECT date, COUNT(*) AS n FROM ingredients GROUP BY date"))) {
        const QString token = r.value(QStringLiteral("date")).toString();
        const int n = r.value(QStringLiteral("n")).toInt();
        issueLines.insert(token, n);
        if (n != token.section(QLatin1Char('.'), 2).toInt()) {
            f.notWhole(QStringLiteral("ingredient issue"), QStringLiteral("ingredient issue not whole: ") + token);
        }
    }

    // Material stocks: start + bought - issued.
    for (const Record &r : DBHelper::select(QStringLiteral(
             "SELECT m.material, m.qty, "
             "(SELECT COALESCE(SUM(qty), 0) FROM purchase_items pi WHERE pi.material_id = m.id) AS bought, "
             "(SELECT COALESCE(SUM(qty), 0) FROM ingredients g WHERE g.item_name = m.material AND g.unit = m.unit) "
             "AS issued FROM materials m"))) {
        const double expected = kStartMaterial + r.value(QStringLiteral("bought")).toDouble()
                                - r.value(QStringLiteral("issued")).toDouble();
        if (r.value(QStringLiteral("qty")).toDouble() != expected) {
            f.notWhole(QStringLiteral("material stock"), QStringLiteral("material stock does not add up: ")
                                                             + r.value(QStringLiteral("material")).toString());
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
                if (it == linesOf.constEnd())
                    f.missing(QStringLiteral("bill"),
                              QStringLiteral("acknowledged bill missing: ") + QString::fromLatin1(parts.value(1)));
                else if (*it != parts.value(2).toInt())
                    f.notWhole(QStringLiteral("bill"),
                               QStringLiteral("bill has the wrong number of lines: ") + it.key());
            } else if (parts.value(0) == "P" && !history.contains(parts.value(1).toLongLong())) {
                f.missing(QStringLiteral("production entry"), QStringLiteral("acknowledged production entry missing: ")
                                                                  + QString::fromLatin1(parts.value(1)));
            } else if (parts.value(0) == "U" || parts.value(0) == "I") {
                const bool purchase = parts.value(0) == "U";
                const QString kind = purchase ? QStringLiteral("purchase") : QStringLiteral("ingredient issue");
                const QString key = QString::fromLatin1(parts.value(1));
                const int found = purchase ? purchaseLines.value(key.toLongLong(), -1) : issueLines.value(key, -1);
                if (found < 0)
                    f.missing(kind, QStringLiteral("acknowledged %1 missing: %2").arg(kind, key));
                else if (found != parts.value(2).toInt())
                    f.notWhole(kind,
                               QStringLiteral("acknowledged %1 has the wrong number of lines: %2").arg(kind, key));
            }
        }
    }
    return f;
}

const char kUsage[] = "Usage: crash_soak [--kills N] [--dir DIR] [--seed S]\n"
                      "\n"
                      "Saves bills, production entries, purchases and ingredient issues in a child process\n"
                      "that is killed with SIGKILL at random moments; after each kill the database is\n"
                      "checked for lost and half-written documents.\n"
                      "\n"
                      "  --kills N  kills to make (default 1000)\n"
                      "  --dir DIR  the soak's folder (default /tmp/canteen-soak). Emptied first, so it must\n"
                      "             be missing, empty, or one an earlier soak made; any other is refused.\n"
                      "  --seed S   seed of the random moments and documents (default 20261216)\n"
                      "  --help     this text\n";

// Written into every folder the soak makes: the one sign that emptying it loses nothing of anyone's.
const QString kMarker = QStringLiteral(".canteen-crash-soak");

// Makes `dir` the soak's own, empty but for the marker. Refuses (false, nothing deleted) a
// folder that holds anything and was not made by the soak.
bool claimFolder(const QString &dir)
{
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        std::fprintf(stderr, "crash_soak: %s is not a folder; refused\n", qPrintable(dir));
        return false;
    }
    QDir folder(dir);
    if (info.exists() && !folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!QFileInfo(folder.filePath(kMarker)).isFile()) {
            std::fprintf(stderr,
                         "crash_soak: %s holds files the soak did not make; refused, nothing deleted. "
                         "Give a missing or empty folder.\n",
                         qPrintable(dir));
            return false;
        }
        if (!folder.removeRecursively()) {
            std::fprintf(stderr, "crash_soak: cannot empty %s\n", qPrintable(dir));
            return false;
        }
    }
    QFile marker(folder.filePath(kMarker));
    if (!QDir().mkpath(dir) || !marker.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "crash_soak: cannot write in %s\n", qPrintable(dir));
        return false;
    }
    marker.write("made by crash_soak; the next soak in this folder empties it\n");
    return true;
}

void setUp(const QString &dir)
{
    useFolder(dir);
    DBHelper::closeForTesting();
    for (int p = 0; p < kProducts; ++p) {
        DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Product %1").arg(p)},
                                 {QStringLiteral("qty"), kStartStock},
                                 {QStringLiteral("price"), 5.0 + p}});
    }
    for (int m = 0; m < kMaterials; ++m) {
        DBHelper::insertMaterial({{QStringLiteral("material"), materialName(m)},
                                  {QStringLiteral("qty"), kStartMaterial},
                                  {QStringLiteral("unit"), QStringLiteral("kg")}});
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
    const QString dir =
        QDir::cleanPath(QDir::current().absoluteFilePath(option("--dir", QStringLiteral("/tmp/canteen-soak"))));
    if (args.contains(QStringLiteral("--child")))
        return runChild(dir, option("--seed", QStringLiteral("1")).toUInt());

    // Anything not understood is refused before a folder is touched.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool takesValue =
            a == QLatin1String("--kills") || a == QLatin1String("--dir") || a == QLatin1String("--seed");
        if (!takesValue || i + 1 >= args.size()) {
            std::fprintf(stderr, "crash_soak: %s not understood\n%s", qPrintable(a), kUsage);
            return 2;
        }
        ++i;
    }
    bool killsOk = false;
    const int kills = option("--kills", QStringLiteral("1000")).toInt(&killsOk);
    bool seedOk = false;
    QRandomGenerator rng(option("--seed", QStringLiteral("20261216")).toUInt(&seedOk));
    if (!killsOk || kills < 1 || !seedOk) {
        std::fprintf(stderr, "crash_soak: --kills takes a whole number from 1, --seed a whole number\n%s", kUsage);
        return 2;
    }
    if (!claimFolder(dir))
        return 2;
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
        total.add(f);
        for (const QString &n : f.notes)
            say("  after kill: %s\n", n);
        if (!f.notes.isEmpty())
            break; // the database is not trustworthy from here on
        if (killed % 100 == 0 && killed > 0)
            say("%s\n", QStringLiteral("%1 kills, %2 lost, %3 half-written (%4 s)")
                            .arg(killed)
                            .arg(total.lostCount())
                            .arg(total.halfCount())
                            .arg(clock.elapsed() / 1000));
    }
    int bills = 0, entries = 0, purchases = 0, issues = 0;
    QFile acks(ackPath(dir));
    if (acks.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : acks.readAll().split('\n')) {
            bills += line.startsWith("B ");
            entries += line.startsWith("P ");
            purchases += line.startsWith("U ");
            issues += line.startsWith("I ");
        }
    }
    say("%s\n", QStringLiteral("Done: %1 kills, %2 child exits without a kill (%3 s)")
                    .arg(killed)
                    .arg(cleanExits)
                    .arg(clock.elapsed() / 1000));
    say("%s\n", QStringLiteral("  %1 kills left saves in the write-ahead log").arg(g_killsWithLog));
    const std::pair<QString, int> kinds[] = {
        {QStringLiteral("bill"), bills},         {QStringLiteral("production entry"), entries},
        {QStringLiteral("purchase"), purchases}, {QStringLiteral("ingredient issue"), issues},
        {QStringLiteral("product stock"), -1},   {QStringLiteral("material stock"), -1},
        {QStringLiteral("database"), -1}};
    for (const auto &[kind, acknowledged] : kinds) {
        say("%s\n", QStringLiteral("  %1: %2lost %3, half-written %4")
                        .arg(kind, -18)
                        .arg(acknowledged >= 0 ? QStringLiteral("%1 acknowledged, ").arg(acknowledged, 6) : QString())
                        .arg(total.lost.value(kind))
                        .arg(total.halfWritten.value(kind)));
    }
    return total.lostCount() == 0 && total.halfCount() == 0 ? 0 : 2;
}
