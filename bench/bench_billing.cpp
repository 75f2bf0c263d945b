// Counter speed: saving a 10-line bill (with its commit) and matching a keystroke against 5,000
// products, each beside a floor measured in the same run.
//
//   bench_billing [history.db] [--only save|match|keystroke]
//
// With a database path the bench works on a copy of it (the file itself is never written);
// without one it makes its own database in a temporary folder.
#include "MyApp.h"
#include "core/bill.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/numtext.h"
#include "database/day_columns.h"
#include "database/db_helper.h"
#include "database/invoice_store.h"
#include "pages/invoice_entry_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Values are in whatever unit the caller collected (nanoseconds here). `report` scales them for
// display.
struct Stats {
    double median = 0;
    double mean = 0;
    double p90 = 0;
    double min = 0;
};

// Needs at least one value. The p90 index is min(size-1, size*9/10): with 300 values it is index
// 270, with 10 values index 9, the maximum. The mean is computed in double over the sorted copy.
Stats stats(std::vector<double> ns)
{
    std::sort(ns.begin(), ns.end());
    Stats s;
    s.min = ns.front();
    s.median = ns[ns.size() / 2];
    s.p90 = ns[std::min(ns.size() - 1, ns.size() * 9 / 10)];
    s.mean = std::accumulate(ns.begin(), ns.end(), 0.0) / double(ns.size());
    return s;
}

// Divides every figure by `scale`. Nanoseconds over 1e6 give ms, and over 1e3 give µs.
void report(const char *name, const Stats &s, const char *unit, double scale)
{
    std::printf("  %-44s median %9.3f %s   mean %9.3f   p90 %9.3f   min %9.3f\n", name, s.median / scale, unit,
                s.mean / scale, s.p90 / scale, s.min / scale);
}

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_billing: %s\n", qPrintable(what));
    std::exit(1);
}

// The floor's own connection to the same file: the bare SQLite C API, nothing of Qt.
class RawConnection {
public:
    // Opens read-write without the create flag, so the database file must already exist. The 5000
    // ms busy timeout makes SQLite wait for locks held by the program's own connection instead of
    // failing at once with SQLITE_BUSY.
    explicit RawConnection(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot open ") + path);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawConnection() { sqlite3_close(m_db); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql) const
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

private:
    sqlite3 *m_db = nullptr;
};

// A statement prepared on the raw connection, finalized when it goes.
class RawStatement {
public:
    RawStatement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Finalizing on destruction lets the scopes in `floorSave` release every statement in a fixed
    // order.
    ~RawStatement() { sqlite3_finalize(m_st); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    sqlite3_stmt *get() const { return m_st; }
    // Steps a statement that returns no row, then makes it ready for the next binding.
    void run() const
    {
        // Only for statements that return no row: a row-producing statement would stop at
        // SQLITE_ROW and end the process. `sqlite3_reset` keeps existing bindings, so each use
        // rebinds every parameter it changes.
        if (sqlite3_step(m_st) != SQLITE_DONE)
            fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_reset(m_st);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_st = nullptr;
};

void bindText(sqlite3_stmt *st, int at, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because `utf8` is destroyed when this function
    // returns.
    sqlite3_bind_text(st, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The same statements as the save in the same one transaction, stepped with the bare SQLite C
// API on its own connection to the file (same journal mode and synchronous setting): the number
// looked up, the bill with its day and minute, per line its row, the stock read and lowered.
// Prepared once per bill, no record maps, no checks beyond reading the stock; the day and minute
// are worked out by the caller.
void floorSave(const RawConnection &raw, const bill::Bill &b, const QString &invoiceNo, const QString &date, qint64 day,
               qint64 minute)
{
    sqlite3 *db = raw.handle();
    // One transaction for the whole bill, matching the save it is compared with. The inner block
    // finalizes every statement before COMMIT runs.
    raw.exec("BEGIN");
    {
        RawStatement taken(db, "SELECT 1 FROM invoices WHERE invoice_no = ? LIMIT 1");
        bindText(taken.get(), 1, invoiceNo);
        if (sqlite3_step(taken.get()) == SQLITE_ROW)
            fail(QStringLiteral("number taken"));
        RawStatement invoice(
            db, "INSERT INTO invoices (invoice_no, date, total_amount, day, minute) VALUES (?, ?, ?, ?, ?)");
        bindText(invoice.get(), 1, invoiceNo);
        bindText(invoice.get(), 2, date);
        sqlite3_bind_double(invoice.get(), 3, b.total());
        sqlite3_bind_int64(invoice.get(), 4, day);
        sqlite3_bind_int64(invoice.get(), 5, minute);
        invoice.run();
        // The new invoice's rowid becomes `invoice_id` for each line's item row.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        RawStatement item(db, "INSERT INTO invoice_items (invoice_id, product_name, qty, price, amount) "
                              "VALUES (?, ?, ?, ?, ?)");
        RawStatement read(db, "SELECT * FROM products WHERE id = ? LIMIT 1");
        RawStatement update(db, "UPDATE products SET qty = ? WHERE id = ?");
        // Column names are known once the statement is prepared, so `qty` is found before any
        // stepping. If there is none, `qtyColumn` stays -1 and the first line fails.
        int qtyColumn = -1;
        for (int c = 0; c < sqlite3_column_count(read.get()); ++c)
            if (std::string_view(sqlite3_column_name(read.get(), c)) == "qty")
                qtyColumn = c;
        for (const bill::Line &line : b.lines()) {
            sqlite3_bind_int64(item.get(), 1, id);
            bindText(item.get(), 2, line.productName);
            sqlite3_bind_double(item.get(), 3, double(line.qty));
            sqlite3_bind_double(item.get(), 4, line.price);
            sqlite3_bind_double(item.get(), 5, line.amount);
            item.run();
            sqlite3_bind_int64(read.get(), 1, line.productId);
            if (sqlite3_step(read.get()) != SQLITE_ROW || qtyColumn < 0)
                fail(QStringLiteral("product missing"));
            const double stock = sqlite3_column_double(read.get(), qtyColumn);
            // The read is reset right after its value is taken, so the next line can bind a new
            // id.
            sqlite3_reset(read.get());
            // With the 1e12 stock set by `tenLineBill` and 2 per line, this never runs out.
            sqlite3_bind_double(update.get(), 1, stock - double(line.qty));
            sqlite3_bind_int64(update.get(), 2, line.productId);
            update.run();
        }
    }
    raw.exec("COMMIT");
}

// Ten products with stock enough for every round: taken from the database, added if missing.
bill::Bill tenLineBill()
{
    Records rows = DBHelper::select(QStringLiteral("SELECT * FROM products ORDER BY id DESC LIMIT 10"));
    // Tops the products up to ten. For example, with 7 rows it inserts "Bench item 7".."Bench item
    // 9" at prices 17..19. The query is then repeated so `rows` holds the ten newest.
    for (qsizetype i = rows.size(); i < 10; ++i) {
        DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Bench item %1").arg(i)},
                                 {QStringLiteral("qty"), 0.0},
                                 {QStringLiteral("price"), 10.0 + double(i)}});
    }
    rows = DBHelper::select(QStringLiteral("SELECT * FROM products ORDER BY id DESC LIMIT 10"));
    bill::Bill b;
    for (const Record &row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        // Every chosen product gets a stock of 1e12, enough for all 1300 bills of both save runs.
        DBHelper::exec(QStringLiteral("UPDATE products SET qty = ? WHERE id = ?"), {1e12, id});
        bill::Line line;
        line.productId = id;
        line.productName = textOf(row, QStringLiteral("product_name"));
        line.qty = 2;
        line.price = numtext::toReal(row.value(QStringLiteral("price")));
        line.amount = line.price * 2;
        b.add(line);
    }
    return b;
}

Records fiveThousandProducts()
{
    const QStringList kinds = {QStringLiteral("Masala"), QStringLiteral("Paneer"),  QStringLiteral("Aloo"),
                               QStringLiteral("Veg"),    QStringLiteral("Chicken"), QStringLiteral("Egg"),
                               QStringLiteral("Butter"), QStringLiteral("Cheese"),  QStringLiteral("Mysore"),
                               QStringLiteral("Onion")};
    const QStringList items = {QStringLiteral("Dosa"),  QStringLiteral("Tea"),      QStringLiteral("Samosa"),
                               QStringLiteral("Puff"),  QStringLiteral("Sandwich"), QStringLiteral("Roll"),
                               QStringLiteral("Vada"),  QStringLiteral("Idli"),     QStringLiteral("Paratha"),
                               QStringLiteral("Pulao"), QStringLiteral("Coffee"),   QStringLiteral("Lassi")};
    Records rows;
    for (int i = 0; i < 5000; ++i) {
        // The kind changes with each product and the item every ten. For example, i = 42 gives
        // "Aloo Sandwich No. 42". Ids run from 5000 down to 1.
        const QString name = kinds[i % kinds.size()] + QLatin1Char(' ') + items[(i / 10) % items.size()]
                             + QStringLiteral(" No. ") + QString::number(i);
        rows.append({{QStringLiteral("id"), qint64(5000 - i)},
                     {QStringLiteral("product_name"), name},
                     {QStringLiteral("qty"), 100.0},
                     {QStringLiteral("price"), 20.0}});
    }
    return rows;
}

// What an operator types, one keystroke at a time: every prefix of each word.
QStringList keystrokes()
{
    QStringList out;
    // Every prefix of five words: 6 + 11 + 3 + 6 + 2 = 28 keystrokes per repeat.
    for (const QString &word : {QStringLiteral("masala"), QStringLiteral("Paneer Roll"), QStringLiteral("tea"),
                                QStringLiteral("no. 42"), QStringLiteral("zz")}) {
        for (int n = 1; n <= word.size(); ++n)
            out << word.left(n);
    }
    return out;
}

void benchSave(int rounds, bool durable)
{
    QSqlDatabase db = DBHelper::database();
    // The program's own setting waits for the disk at each commit, which hides the rest; without
    // that wait the statements' own cost shows.
    QSqlQuery(db).exec(durable ? QStringLiteral("PRAGMA synchronous = FULL")
                               : QStringLiteral("PRAGMA synchronous = OFF"));
    const RawConnection raw(DBHelper::databasePath());
    raw.exec(durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
    QSqlQuery mode(db);
    mode.exec(QStringLiteral("PRAGMA journal_mode"));
    const QString journal = mode.next() ? mode.value(0).toString() : QStringLiteral("?");
    mode.finish();
    QString rawJournal = QStringLiteral("?");
    {
        RawStatement q(raw.handle(), "PRAGMA journal_mode");
        if (sqlite3_step(q.get()) == SQLITE_ROW)
            rawJournal = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 0)));
    }
    std::printf("Saving a 10-line bill, commit included, %s (%d bills each); journal %s / floor %s\n",
                durable ? "waiting for the disk as the program does (synchronous FULL)"
                        : "without waiting for the disk",
                rounds, qPrintable(journal), qPrintable(rawJournal));
    const bill::Bill b = tenLineBill();
    const QString date = dates::formatInvoiceMoment(Clock::now());
    // Day and minute are worked out once, outside the timing, for the floor only. The real save
    // derives them itself inside its measured time.
    const qint64 day = DayColumns::dayOfStored(date).toLongLong();
    const qint64 minute = DayColumns::minuteOfInvoice(date).toLongLong();
    std::vector<double> real, floor;
    // Interleaved so that both see the same disk and cache state.
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        // The prefixes BD/BN for the program and FD/FN for the floor keep all four number series
        // apart, so the 300- and 1000-bill runs never reuse a number.
        InvoiceStore::save(b, (durable ? QStringLiteral("INV-BD%1") : QStringLiteral("INV-BN%1")).arg(i), date);
        real.push_back(double(t.nsecsElapsed()));
        t.restart();
        floorSave(raw, b, (durable ? QStringLiteral("INV-FD%1") : QStringLiteral("INV-FN%1")).arg(i), date, day,
                  minute);
        floor.push_back(double(t.nsecsElapsed()));
    }
    const Stats r = stats(real), f = stats(floor);
    report("InvoiceStore::save", r, "ms", 1e6);
    report("floor: same statements, bare SQLite C API", f, "ms", 1e6);
    // This is the ratio of medians. For example, 6 ms against 5 ms gives 1.20x, which meets the
    // 1.5x target.
    const double ratio = r.median / f.median;
    std::printf("  ratio (median): %.2fx   target: within 1.5x %s\n\n", ratio, ratio <= 1.5 ? "met" : "MISSED");
    const char *key = durable ? "save.durable" : "save.nowait";
    // Lines starting with "@" carry the key figures, separated from the table above.
    std::printf("@ %s.ms %.3f\n@ %s.floor %.3f\n@ %s.ratio %.3f\n", key, r.median / 1e6, key, f.median / 1e6, key,
                ratio);
}

void benchMatching(int repeats)
{
    const Records products = fiveThousandProducts();
    const QStringList strokes = keystrokes();
    std::printf("Matching one keystroke against 5,000 products (%lld keystrokes x %d)\n", qlonglong(strokes.size()),
                repeats);
    // The catalogue is built once, outside the timing. The floor, by contrast, lowers and converts
    // each typed text inside its own timing.
    const bill::Catalogue catalogue(products);
    // The floor's names: lower-cased once as UTF-8 bytes, as a catalogue would keep them.
    std::vector<std::string> lowered;
    for (const Record &row : products)
        lowered.push_back(textOf(row, QStringLiteral("product_name")).toLower().toStdString());

    std::vector<double> real, floor;
    qsizetype sink = 0;
    for (int r = 0; r < repeats; ++r) {
        for (const QString &typed : strokes) {
            QElapsedTimer t;
            t.start();
            // `sink` adds up both answers, so neither search's result goes unused.
            sink += catalogue.match(typed).size();
            real.push_back(double(t.nsecsElapsed()));
            t.restart();
            // The least work for the same answer: a plain loop over UTF-8 bytes.
            const std::string needle = typed.toLower().toStdString();
            std::vector<int> found;
            for (size_t k = 0; k < lowered.size(); ++k) {
                if (std::string_view(lowered[k]).find(needle) != std::string_view::npos)
                    found.push_back(int(k));
            }
            sink += qsizetype(found.size());
            floor.push_back(double(t.nsecsElapsed()));
        }
    }
    const Stats r = stats(real), f = stats(floor);
    report("Catalogue::match", r, "us", 1e3);
    report("floor: plain loop over UTF-8 bytes", f, "us", 1e3);
    std::printf("  ratio (median): %.2fx   (matches counted: %lld)\n\n", r.median / f.median, qlonglong(sink));
}

void benchKeystroke(int repeats)
{
    // The whole keystroke on the real screen: key filter, match, list model, placement, paint.
    DBHelper::exec(QStringLiteral("DELETE FROM products"));
    const Records products = fiveThousandProducts();
    {
        QSqlDatabase db = DBHelper::database();
        // All 5000 products go in within one transaction, so there is one commit instead of 5000.
        db.transaction();
        for (const Record &row : products)
            DBHelper::insertProduct({{QStringLiteral("product_name"), row.value(QStringLiteral("product_name"))},
                                     {QStringLiteral("qty"), 100.0},
                                     {QStringLiteral("price"), 20.0}});
        db.commit();
    }
    auto *page = new InvoiceEntryPage;
    page->resize(1280, 800);
    page->show();
    QApplication::processEvents();
    QLineEdit *input = page->productInput();
    input->setFocus();

    std::vector<double> times, handling;
    const QString word = QStringLiteral("masala");
    for (int r = 0; r < repeats; ++r) {
        for (int phase = 0; phase < 2; ++phase) {
            for (int i = 0; i < word.size(); ++i) {
                const bool typing = phase == 0;
                // `Qt::Key_A` plus the letter's offset gives the key code, which holds for
                // lowercase a–z. Phase 0 types "masala"; phase 1 sends six backspaces, emptying
                // the field again. So 20 repeats make 240 keystrokes.
                const int key = typing ? Qt::Key_A + (word[i].toLatin1() - 'a') : Qt::Key_Backspace;
                const QString text = typing ? QString(word[i]) : QString();
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
                QElapsedTimer t;
                t.start();
                QApplication::sendEvent(input, &press);
                QApplication::sendEvent(input, &release);
                // `handling` stops after the key events themselves. `times` also includes the
                // layout and paint that `processEvents` runs next.
                handling.push_back(double(t.nsecsElapsed()));
                QApplication::processEvents(); // layout and paint of the list
                times.push_back(double(t.nsecsElapsed()));
            }
        }
    }
    std::printf("A keystroke on the entry screen with 5,000 products (offscreen, %zu keystrokes)\n", times.size());
    report("key handling (filter, match, list model)", stats(handling), "ms", 1e6);
    report("key handling + layout + repaint", stats(times), "ms", 1e6);
    std::printf("  target: under 2 ms;  list rows after typing \"masala\": %d\n\n",
                page->suggestionList()->model()->rowCount());
    delete page;
}

} // namespace

int main(int argc, char **argv)
{
    // The bench runs offscreen unless a platform has been chosen in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QApplication::setApplicationName(QStringLiteral("CanteenBench"));
    QApplication app(argc, argv);
    MyApp::setUp(app); // the program's own style, as the operator sees it

    // Optional: --only save|match|keystroke runs one part.
    QStringList args = app.arguments().mid(1);
    QString only;
    if (const qsizetype at = args.indexOf(QStringLiteral("--only")); at >= 0 && at + 1 < args.size()) {
        only = args[at + 1];
        // "--only" and its value are removed, so the first remaining argument is the database
        // path.
        args.remove(at, 2);
    }
    const QString source = args.value(0);
    if (!source.isEmpty()) {
        const QString target = DBHelper::databasePath();
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            fail(QStringLiteral("cannot copy ") + source);
        std::printf("Database: copy of %s (%.1f MB)\n\n", qPrintable(source), double(QFileInfo(source).size()) / 1e6);
    } else {
        std::printf("Database: new, in a temporary folder\n\n");
    }
    try {
        // The program's connection is opened before any part runs; `RawConnection` cannot create
        // the file, so it must exist by then.
        DBHelper::database();
        if (only.isEmpty() || only == QLatin1String("save")) {
            benchSave(300, true);
            benchSave(1000, false);
            // `benchSave` left the shared connection at synchronous OFF after its second run; FULL
            // is put back for the later parts.
            QSqlQuery(DBHelper::database()).exec(QStringLiteral("PRAGMA synchronous = FULL"));
        }
        if (only.isEmpty() || only == QLatin1String("match"))
            benchMatching(40);
        if (only.isEmpty() || only == QLatin1String("keystroke"))
            benchKeystroke(20);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    DBHelper::closeForTesting();
    return 0;
}
