#include "schema.h"

#include "day_columns.h"
#include "db_error.h"
#include "busy_wait.h"
#include "db_helper.h"
#include "engine.h"
#include "row_cursor.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <limits>
#include <vector>

namespace Schema {

namespace {

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError());
}

qint64 count(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        throw DbError(q.lastError());
    return q.value(0).toLongLong();
}

// Lookups by owner that the reports run on every panel and export, and the number each save
// looks up to keep invoice numbers unique.
const char *const kOwnerIndexes[] = {
    "CREATE INDEX IF NOT EXISTS invoice_items_by_invoice ON invoice_items(invoice_id)",
    "CREATE INDEX IF NOT EXISTS purchase_items_by_purchase ON purchase_items(purchase_id)",
    "CREATE INDEX IF NOT EXISTS invoices_by_number ON invoices(invoice_no)",
};

// Ranges of days, and the two lists ordered by their date text.
const char *const kDayIndexes[] = {
    "CREATE INDEX IF NOT EXISTS invoices_by_day ON invoices(day)",
    "CREATE INDEX IF NOT EXISTS product_history_by_day ON product_history(day)",
    "CREATE INDEX IF NOT EXISTS product_history_by_date ON product_history(date, product_id)",
    "CREATE INDEX IF NOT EXISTS purchases_by_day ON purchases(day)",
    "CREATE INDEX IF NOT EXISTS ingredients_by_day ON ingredients(day)",
    "CREATE INDEX IF NOT EXISTS ingredients_by_date ON ingredients(date)",
    "CREATE INDEX IF NOT EXISTS expenses_by_day ON expenses(expense_day)",
};

// The listed bills by day and block, kept by the database itself on every insert, change and
// delete, whoever writes: the invoice report's count can then never disagree with its rows. The
// triggers that keep it are the engine's (see Engine::createTallyTriggers).
const char *const kTally =
    "CREATE TABLE IF NOT EXISTS invoice_tally ("
    " day INTEGER NOT NULL, block INTEGER NOT NULL, shown INTEGER NOT NULL, PRIMARY KEY (day, block))";

void addColumn(QSqlDatabase &db, const Engine &engine, const QString &table, const QString &column)
{
    if (!db.record(table).contains(column))
        run(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column + QLatin1Char(' ')
                    + engine.integerType());
}

// Counts rows as they are prepared and asks, now and then, whether to go on.
class Tick {
public:
    Tick(const Progress &progress, qint64 total)
        : m_progress(progress)
        , m_total(total)
    {
        report();
    }
    void step()
    {
        ++m_done;
        if ((m_done & 1023) == 0)
            report();
    }
    void finish() { report(); }

private:
    void report()
    {
        if (m_progress && !m_progress(m_done, m_total))
            throw Stopped();
    }
    const Progress &m_progress;
    qint64 m_total;
    qint64 m_done = 0;
};

constexpr qint64 kFillBlock = 8192;

// Writes the day (and a bill's minute) of every row that has none yet.
void fillDays(QSqlDatabase &db, const DayColumns::Dated &dated, Tick &tick)
{
    const QString table = QString::fromLatin1(dated.table);
    const QString dayColumn = QString::fromLatin1(dated.dayColumn);
    const bool invoices = table == QLatin1String("invoices");
    QSqlQuery write(db);
    const QString set = invoices ? QStringLiteral(" SET day = ?, minute = ? WHERE id = ?")
                                 : QStringLiteral(" SET ") + dayColumn + QStringLiteral(" = ? WHERE id = ?");
    if (!write.prepare(QStringLiteral("UPDATE ") + table + set))
        throw DbError(write.lastError());

    // Read a block of rows, then written: a server's connection reads a statement's rows to the
    // end before it runs another, and a block keeps the memory small however many rows there are.
    const QString read = QStringLiteral("SELECT id, ") + QString::fromLatin1(dated.dateColumn)
                         + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + dayColumn
                         + QStringLiteral(" IS NULL AND id > ? ORDER BY id LIMIT %1").arg(kFillBlock);
    struct Found {
        qint64 id;
        QVariant day;
        QVariant minute;
    };
    std::vector<Found> found;
    qint64 after = std::numeric_limits<qint64>::min();
    // Rows of one day follow each other: its text is read once.
    QString lastKey;
    QVariant lastDay;
    for (qint64 readNow = kFillBlock; readNow == kFillBlock;) {
        readNow = 0;
        found.clear();
        {
            RowCursor rows(db, read, {after});
            while (rows.next()) {
                ++readNow;
                tick.step();
                after = rows.integer(0);
                if (rows.isNull(1))
                    continue;
                const QString text = rows.text(1).toString();
                const QString key = dated.iso ? text.left(10) : text.section(QLatin1Char(' '), 0, 0);
                if (key != lastKey || lastKey.isNull()) {
                    lastKey = key;
                    lastDay = dated.iso ? DayColumns::dayOfIso(text) : DayColumns::dayOfStored(text);
                }
                const QVariant minute = invoices ? DayColumns::minuteOfInvoice(text) : QVariant();
                if (lastDay.isNull() && minute.isNull())
                    continue;
                found.push_back({after, lastDay, minute});
            }
        }
        for (const Found &f : found) {
            write.addBindValue(f.day);
            if (invoices)
                write.addBindValue(f.minute);
            write.addBindValue(f.id);
            if (!write.exec())
                throw DbError(write.lastError());
        }
    }
}

// The table an index statement names ("... ON table(...)").
QString indexedTable(const char *sql)
{
    const QString text = QString::fromLatin1(sql);
    const qsizetype on = text.indexOf(QLatin1String(" ON ")) + 4;
    return text.mid(on, text.indexOf(QLatin1Char('('), on) - on);
}

// A file of version 1 is taken with the tables it has: one dropped by hand is not a reason to
// refuse it, it just gets nothing added.
void stepTwo(QSqlDatabase &db, const Engine &engine, const Progress &progress)
{
    const QStringList tables = db.tables();
    const auto has = [&tables](const char *table) { return tables.contains(QString::fromLatin1(table)); };
    for (const char *sql : kOwnerIndexes) {
        if (tables.contains(indexedTable(sql)))
            run(db, QString::fromLatin1(sql));
    }
    // Dropped while the days are written (each write would count twice), made again after.
    engine.dropTallyTriggers(db);
    std::vector<DayColumns::Dated> dated;
    for (const DayColumns::Dated &d : DayColumns::kDated) {
        if (!has(d.table))
            continue;
        dated.push_back(d);
        addColumn(db, engine, QString::fromLatin1(d.table), QString::fromLatin1(d.dayColumn));
    }
    if (has("invoices"))
        addColumn(db, engine, QStringLiteral("invoices"), QStringLiteral("minute"));

    qint64 total = 0;
    for (const DayColumns::Dated &d : dated)
        total += count(db, QStringLiteral("SELECT count(*) FROM ") + QString::fromLatin1(d.table)
                               + QStringLiteral(" WHERE ") + QString::fromLatin1(d.dayColumn)
                               + QStringLiteral(" IS NULL"));
    Tick tick(progress, total);
    for (const DayColumns::Dated &d : dated)
        fillDays(db, d, tick);
    tick.finish();

    run(db, QString::fromLatin1(kTally));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS production_tally (product_id ") + engine.integerType()
                + QStringLiteral(" PRIMARY KEY, entries INTEGER NOT NULL)"));
    if (has("invoices"))
        recountInvoiceTally(db);
    if (has("product_history"))
        recountProductionTally(db);
    engine.createTallyTriggers(db);
    if (has("invoices")) {
        for (const QString &sql : engine.ownIndexes())
            run(db, sql);
    }
    for (const char *sql : kDayIndexes) {
        if (tables.contains(indexedTable(sql)))
            run(db, QString::fromLatin1(sql));
    }
}

// The counter that saved a bill. Only named bills are indexed: the report asks for the first and
// the last name, two steps down the index whatever the history's size, and the bills saved
// before this step cost nothing in it.
const char *const kCounterIndex =
    "CREATE INDEX IF NOT EXISTS invoices_by_counter ON invoices(counter) WHERE counter IS NOT NULL";

// A file without an invoices table (dropped by hand) gets nothing.
void stepThree(QSqlDatabase &db)
{
    if (!db.tables().contains(QStringLiteral("invoices")))
        return;
    // Nullable, no default: the column is added without rewriting a single stored bill.
    if (!db.record(QStringLiteral("invoices")).contains(QStringLiteral("counter")))
        run(db, QStringLiteral("ALTER TABLE invoices ADD COLUMN counter TEXT"));
    run(db, QString::fromLatin1(kCounterIndex));
}

// Every committed change to the products and the materials is announced to the other counters.
void stepFour(QSqlDatabase &db, const Engine &engine)
{
    engine.createChangeNotices(db);
}

// The key each document (bill, production entry, purchase, ingredient issue) was saved under,
// written in the document's own transaction. One table for the four kinds rather than a column on
// each: a production entry or an issue is several rows, none of which is the document alone, and
// no stored row of the earlier tables is rewritten. Documents saved before this step have none.
void stepFive(QSqlDatabase &db, const Engine &engine)
{
    // An id like every other table's, so a copy to a server moves it as it moves them.
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS saved_documents (id %1, doc_key TEXT NOT NULL UNIQUE,"
                           " kind TEXT NOT NULL, doc_id %2, saved_at TEXT)")
                .arg(engine.idColumn(), engine.integerType()));
}

// The day close: one record per closed day (the day is its unique key, so a day is closed only
// once however many counters try at the same moment) and the lines of its sections, kept as they
// were so that a reprint shows the close and not the day as it stands later. Also each product's
// and material's reorder level, empty (no warning) until someone sets it.
void stepSix(QSqlDatabase &db, const Engine &engine)
{
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS day_closes (id ") + engine.idColumn() + QStringLiteral(", day ")
                + engine.integerType()
                + QStringLiteral(" NOT NULL UNIQUE, closed_by TEXT, counter TEXT, closed_at TEXT, bills ")
                + engine.integerType() + QStringLiteral(", total ") + engine.realType()
                + QStringLiteral(", first_bill TEXT, last_bill TEXT, expenses_total ") + engine.realType()
                + QStringLiteral(", net ") + engine.realType() + QStringLiteral(")"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS day_close_lines (id ") + engine.idColumn()
                + QStringLiteral(", close_id ") + engine.integerType()
                + QStringLiteral(" NOT NULL, section TEXT NOT NULL, position ") + engine.integerType()
                + QStringLiteral(", name TEXT, qty ") + engine.realType() + QStringLiteral(", amount ")
                + engine.realType() + QStringLiteral(", unit TEXT)"));
    run(db,
        QStringLiteral("CREATE INDEX IF NOT EXISTS day_close_lines_by_close ON day_close_lines(close_id, position)"));
    const QStringList tables = db.tables();
    for (const char *table : {"products", "materials"}) {
        const QString name = QString::fromLatin1(table);
        if (tables.contains(name) && !db.record(name).contains(QStringLiteral("reorder_level")))
            run(db, QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD COLUMN reorder_level ")
                        + engine.realType());
    }
}

// What one unit of a product takes of each material, in the material's own unit. A material is
// named by its id, so a renamed material keeps its lines and a deleted one still shows which it
// was; each material appears once in a product's recipe.
void stepSeven(QSqlDatabase &db, const Engine &engine)
{
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS recipes (id ") + engine.idColumn()
                + QStringLiteral(", product_id ") + engine.integerType() + QStringLiteral(" NOT NULL, material_id ")
                + engine.integerType() + QStringLiteral(" NOT NULL, qty ") + engine.realType()
                + QStringLiteral(" NOT NULL, UNIQUE (product_id, material_id))"));
}

} // namespace

int versionOf(QSqlDatabase &db)
{
    return DBHelper::engine()->schemaVersion(db);
}

bool needsUpgrade(QSqlDatabase &db)
{
    return versionOf(db) < kVersion;
}

QString newerText(int found)
{
    return QStringLiteral("This database was made by a newer version of Bresnova Canteen (database version %1; this "
                          "copy knows up to %2). It is left untouched: use the newer version.")
        .arg(found)
        .arg(kVersion);
}

void recountProductionTally(QSqlDatabase &db)
{
    run(db, QStringLiteral("DELETE FROM production_tally"));
    run(db, QStringLiteral("INSERT INTO production_tally (product_id, entries)"
                           " SELECT product_id, count(*) FROM product_history WHERE product_id IS NOT NULL"
                           " GROUP BY product_id"));
}

void recountInvoiceTally(QSqlDatabase &db)
{
    run(db, QStringLiteral("DELETE FROM invoice_tally"));
    run(db, QStringLiteral("INSERT INTO invoice_tally (day, block, shown)"
                           " SELECT coalesce(day, -1), id >> 10, count(*) FROM invoices"
                           " WHERE status IS DISTINCT FROM 'close' AND date <> '' GROUP BY 1, 2"));
}

namespace {

// The steps from `now` on, inside a transaction the caller holds.
void stepsFrom(QSqlDatabase &db, const Engine &engine, int now, const Progress &progress)
{
    if (now == 0)
        DBHelper::_createTables(db, engine);
    if (now < 2)
        stepTwo(db, engine, progress);
    if (now < 3)
        stepThree(db);
    if (now < 4)
        stepFour(db, engine);
    if (now < 5)
        stepFive(db, engine);
    if (now < 6)
        stepSix(db, engine);
    if (now < 7)
        stepSeven(db, engine);
    engine.setSchemaVersion(db, kVersion);
}

// On a connection of `engine`, which need not be the one the program uses now (a file upgraded
// while the program keeps its figures on a server).
void upToDate(QSqlDatabase &db, const Engine &engine, const Progress &progress)
{
    const int found = engine.schemaVersion(db);
    if (found > kVersion)
        throw DbError(newerText(found));
    if (found == kVersion)
        return;
    engine.beginUpgrade(db);
    try {
        // Read again inside the lock: another process may have done it meanwhile.
        const int now = engine.schemaVersion(db);
        if (now > kVersion)
            throw DbError(newerText(now));
        if (now < kVersion)
            stepsFrom(db, engine, now, progress);
        run(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace

void bringUpToDate(QSqlDatabase &db, const Progress &progress)
{
    upToDate(db, *DBHelper::engine(), progress);
}

void createWithin(QSqlDatabase &db, const Engine &engine)
{
    stepsFrom(db, engine, 0, {});
}

namespace {

// A connection of its own to `path`, closed and forgotten when it goes.
class OwnConnection {
public:
    OwnConnection(const QString &path, bool readOnly)
        : m_name(QStringLiteral("canteen-upgrade-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_open = db.open();
        if (m_open)
            BusyWait::install(db);
    }
    ~OwnConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
};

} // namespace

bool fileNeedsUpgrade(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0)
        return false; // a first start makes the tables in a moment
    OwnConnection own(path, true);
    if (!own.isOpen())
        return false; // the usual open says why
    try {
        QSqlDatabase db = own.db();
        return versionOf(db) < kVersion && db.tables().contains(QStringLiteral("invoices"));
    } catch (const DbError &) {
        return false;
    }
}

QString upgradeFile(const QString &path, const Progress &progress)
{
    OwnConnection own(path, false);
    if (!own.isOpen())
        return own.db().lastError().text();
    try {
        QSqlDatabase db = own.db();
        // As the program keeps the file: the log, and each commit on the disk before it returns.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        run(db, QStringLiteral("PRAGMA synchronous = FULL"));
        upToDate(db, *Engines::sqlite(), progress);
        return QString();
    } catch (const DbError &e) {
        return e.text();
    }
}

} // namespace Schema
