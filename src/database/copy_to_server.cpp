/*
 * Copies a canteen SQLite file into an empty PostgreSQL database in one server transaction, then
 * proves the copy before committing it. Copier::run drives every step: it opens the file read-only
 * (older schemas are upgraded in a temporary copy), refuses a server that is not empty, creates
 * the schema, and plans each table from the columns both sides have. It then drops the plain
 * indexes and tally triggers, sends rows in batches of column arrays, rebuilds indexes and
 * tallies, and moves sequences. Row counts, exact real totals and every row are compared before
 * COMMIT; any throw or stop request leads to ROLLBACK. Result carries one TableCheck per copied
 * table, which printable() lays out as a text table.
 */
#include "copy_to_server.h"

#include "busy_wait.h"
#include "core/decimal.h"
#include "db_error.h"
#include "row_cursor.h"
#include "schema.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace CopyToServer {

namespace {

// Stopped on request: the transaction is rolled back.
struct Stopped {};

// Tables the server keeps itself from the rows copied (its triggers count them as they arrive):
// copying them would count every row twice. They are checked against a recount instead.
const QStringList kKeptByTheServer = {QStringLiteral("invoice_tally"), QStringLiteral("production_tally")};

// Rows a table's rows are read back in: a server connection holds a statement's whole answer.
constexpr qint64 kReadBlock = 20000;

// Doubles every embedded double quote inside the quotes, so a"b becomes "a""b"; both engines read
// this form of identifier, so one helper serves the file's statements and the server's.
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A connection of this copy's own, closed and forgotten when it goes.
class OwnConnection {
public:
    // The role and the object's address go into the name, so the two connections of one copy, and
    // those of two copies alive at once, never share an entry in Qt's connection registry.
    explicit OwnConnection(const QString &role)
        : m_name(QStringLiteral("canteen-copy-%1-%2").arg(role).arg(quintptr(this)))
    {
    }
    ~OwnConnection() { close(); }
    OwnConnection(const OwnConnection &) = delete;
    OwnConnection &operator=(const OwnConnection &) = delete;
    const QString &name() const { return m_name; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Safe to call again: once the name is removed it returns at once, which lets openAt(), run()
    // and the destructor all call it. The inner block ends the local handle before removeDatabase,
    // which Qt expects to be the last user of the connection.
    void close()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            QSqlDatabase d = db();
            d.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    QString m_name;
};

// Forward-only, so the driver need not keep earlier rows for scrolling back. Without parameters
// the text runs directly; with them it is prepared and the values are bound positionally in list
// order. Every failure throws DbError.
QSqlQuery runQuery(QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (params.isEmpty()) {
        if (!q.exec(sql))
            throw DbError(q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        throw DbError(q.lastError());
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        throw DbError(q.lastError());
    return q;
}

// First column of the first row; a null QVariant when there is no row and no error.
QVariant single(QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = runQuery(db, sql, params);
    if (!q.next()) {
        if (q.lastError().isValid())
            throw DbError(q.lastError());
        return {};
    }
    return q.value(0);
}

// The shortest decimal that reads back as exactly `value`, added to `sum` without rounding.
void addExactly(Decimal &sum, double value)
{
    // A non-finite value has no digits to take apart, so it goes to Decimal::fromDouble as it is.
    if (!std::isfinite(value)) {
        sum = sum + Decimal::fromDouble(value);
        return;
    }
    char buf[64];
    // Scientific form with the shortest round-trip digits, e.g. 12.5 gives "1.25e+01" and 0.1
    // gives "1e-01".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc())
        throw DbError(QStringLiteral("A figure could not be written out"));
    // "-d.ddde±x": at most 17 digits, so the digits fit a whole number.
    qint64 units = 0;
    int fraction = 0;
    bool negative = false;
    bool afterPoint = false;
    const char *p = buf;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Collects the digits as one whole number and counts those after the point: "1.25e+01" gives
    // units 125 and fraction 2.
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        units = units * 10 + (*p - '0');
        if (afterPoint)
            ++fraction;
    }
    int exponent = 0;
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    // 125 with exponent 1 and fraction 2 is 125 scaled by 10^-1, exactly 12.5, with no binary
    // rounding.
    sum = sum + Decimal::fromScaled(negative ? -units : units, exponent - fraction);
}

// A total as both sides write it: plain decimal, no trailing zeros, "Infinity" as the server says.
QString normalTotal(QString text)
{
    // An empty total counts as zero.
    if (text.isEmpty())
        return QStringLiteral("0");
    if (text == QLatin1String("inf") || text == QLatin1String("+inf"))
        return QStringLiteral("Infinity");
    if (text == QLatin1String("-inf"))
        return QStringLiteral("-Infinity");
    if (text.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("NaN");
    // Trailing zeros are cut only after a point, so "100" stays while "12.50" becomes "12.5" and
    // "3.000" becomes "3".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // "-0.0" has become "-0" by now and is written as "0", the same on both sides.
    if (text == QLatin1String("-0"))
        return QStringLiteral("0");
    return text;
}

// Values as messages show them: NULL, doubles in their shortest exact form, and strings in quotes
// so an empty or blank text is still visible.
QString shown(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    return v.toString();
}

// What a server column holds.
enum class Kind { Integer, Real, Text };

struct Column {
    QString name;
    Kind kind;
    // Only reals get a total; integer and text columns are checked row by row only.
    bool summed() const { return kind == Kind::Real; }
};

struct Table {
    QString name;
    // Built in planTables; a server column the file lacks is left out of the insert.
    std::vector<Column> columns; // those the file has, in the server's order
    qint64 rows = 0;
    // Parallel to columns: the entry for column i is the running exact total of that column.
    std::vector<Decimal> sums; // per column (used for reals only)
};

// Maps the driver's field type; any type not listed here becomes Text.
Kind kindOf(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: return Kind::Real;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return Kind::Integer;
    default: return Kind::Text;
    }
}

// Sorted, so an error message lists the names in a stable order.
QStringList sortedSet(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

class Copier {
public:
    // progress may be empty and stop may be null; both are checked before use. Only a reference to
    // progress is kept, so it must outlive the Copier, which copy() ensures.
    Copier(const QString &file, const ServerAddress &target, const Progress &progress, const std::atomic<bool> *stop)
        : m_file(file)
        , m_target(target)
        , m_progress(progress)
        , m_stop(stop)
        , m_source(QStringLiteral("file"))
        , m_server(QStringLiteral("server"))
    {
    }

    // The steps run in a fixed order: schema before planning, rows before the index rebuild and
    // recounts, recounts before the triggers come back, sequences and checks before COMMIT.
    Result run()
    {
        Result result;
        // True while the server transaction is open, so every way out before COMMIT reaches the
        // ROLLBACK below.
        bool began = false;
        try {
            openSource();
            const std::shared_ptr<const Engine> engine = Engines::postgres(m_target);
            engine->open(m_server.name(), Engine::Role::Main, {});
            QSqlDatabase server = m_server.db();
            // Held against any other copy of the program that would make the schema meanwhile.
            engine->beginUpgrade(server);
            began = true;
            // All checks that can refuse the copy run before a single row is sent.
            checkEmpty(server);
            Schema::createWithin(server, *engine);
            planTables(server);
            checkInvoiceNumbers();
            // The file's counts, added up, are the denominator for progress while copying and
            // comparing.
            for (const Table &t : m_tables)
                m_total += t.rows;
            result.rows = m_total;
            // Rows arrive faster into tables without their lookups and counting triggers; the
            // lookups are then built once and the counts made from all the rows.
            const QStringList lookups = setAsideLookups(server);
            engine->dropTallyTriggers(server);
            for (Table &t : m_tables)
                copyTable(server, t);
            for (const QString &sql : lookups)
                Engines::run(server, sql);
            // The counts are rebuilt from all the copied rows before the triggers return, so later
            // writes keep them up to date; checkTallies then sets them against the file's.
            Schema::recountInvoiceTally(server);
            Schema::recountProductionTally(server);
            engine->createTallyTriggers(server);
            // After the rows, so max(id) on the server already sees them.
            moveSequences(server);
            checkTallies(server);
            // Comparing inside the transaction means a mismatch throws and nothing is kept.
            const QString firstDifference = compare(server, result);
            if (!firstDifference.isEmpty())
                throw DbError(QStringLiteral("The server's copy does not match the file: ") + firstDifference);
            Engines::run(server, QStringLiteral("COMMIT"));
            // Cleared after COMMIT, so the ROLLBACK below is skipped on success.
            began = false;
            result.ok = true;
            // An English locale, whatever the system's, so the row count always uses the same
            // digit grouping.
            result.message = QStringLiteral("Copied %1 rows from %2 to the server %3; every row count, total and row "
                                            "matches the file.")
                                 .arg(QLocale(QLocale::English).toString(m_total), QDir::toNativeSeparators(m_file),
                                      m_target.describe());
        } catch (const Stopped &) {
            // Both kinds of stop lead to the same message; everything done so far is rolled back
            // below.
            result.message = QStringLiteral("The copy was stopped; nothing was kept on the server.");
        } catch (const Schema::Stopped &) {
            result.message = QStringLiteral("The copy was stopped; nothing was kept on the server.");
        } catch (const DbError &e) {
            result.message = QStringLiteral("Nothing was copied: ") + e.text();
        } catch (const std::exception &e) {
            result.message = QStringLiteral("Nothing was copied: ") + QString::fromUtf8(e.what());
        }
        // Issued on any failure while the transaction is open; its own result is not read, so the
        // message already set stands.
        if (began)
            QSqlQuery(m_server.db()).exec(QStringLiteral("ROLLBACK"));
        // Both connections close on every path; the temporary folder in m_scratch, if any, goes
        // with the Copier.
        m_server.close();
        m_source.close();
        return result;
    }

private:
    // Checked between batches and between read-back blocks; the throw unwinds to run(), which
    // rolls back.
    void stopIfAsked() const
    {
        if (m_stop && m_stop->load())
            throw Stopped();
    }

    void report(Stage stage, qint64 done, qint64 total) const
    {
        if (m_progress)
            m_progress(stage, done, total);
    }

    // Every reading failure names the file, so the user sees which path could not be read.
    DbError unreadable(const QString &why) const
    {
        return DbError(QStringLiteral("The file ") + QDir::toNativeSeparators(m_file)
                       + QStringLiteral(" cannot be read as a canteen database: ") + why);
    }

    // Closes any earlier source connection first, so upgradeInACopy can open the upgraded copy
    // under the same connection name.
    void openAt(const QString &path)
    {
        m_source.close();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_source.name());
        db.setDatabaseName(path);
        // Only ever read: the file stays as it is, byte for byte.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw unreadable(db.lastError().text());
        BusyWait::install(db);
    }

    // The order of the checks matters: the version and table list are read before anything is
    // judged; a newer version is refused, a file with neither invoices nor products is refused,
    // and an older one is upgraded in a copy.
    void openSource()
    {
        const QFileInfo info(m_file);
        if (!info.isFile())
            throw DbError(QStringLiteral("There is no database file at ") + QDir::toNativeSeparators(m_file));
        openAt(m_file);
        const std::shared_ptr<const Engine> sqlite = Engines::sqlite();
        int version = 0;
        QStringList tables;
        try {
            QSqlDatabase db = m_source.db();
            version = sqlite->schemaVersion(db);
            tables = sourceTables();
        } catch (const DbError &e) {
            // A file that cannot even answer these reads is reported as not a canteen database.
            throw unreadable(e.text());
        }
        if (version > Schema::kVersion)
            throw DbError(Schema::newerText(version));
        if (!tables.contains(QStringLiteral("invoices")) && !tables.contains(QStringLiteral("products")))
            throw unreadable(QStringLiteral("it holds none of the program's tables"));
        if (version < Schema::kVersion)
            upgradeInACopy();
        // One picture of the file for the whole copy, whoever writes to it meanwhile.
        QSqlDatabase db = m_source.db();
        Engines::run(db, QStringLiteral("BEGIN"));
        // SQLite's deferred BEGIN takes its snapshot at the first read, so this count pins one
        // snapshot for every later read of the file, the row counts and the copy included.
        single(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }

    // The file is copied as it is now and the copy brought up to date; the file is not touched.
    void upgradeInACopy()
    {
        // Kept as a member because the source connection reads the upgraded copy inside it until
        // the Copier ends.
        m_scratch = std::make_unique<QTemporaryDir>();
        if (!m_scratch->isValid())
            throw DbError(QStringLiteral("No temporary folder for the file's upgrade: ") + m_scratch->errorString());
        const QString copyPath = m_scratch->filePath(QStringLiteral("upgraded.db"));
        {
            QSqlDatabase db = m_source.db();
            // VACUUM INTO writes a copy of the file's current contents to copyPath and leaves the
            // file itself unchanged; the inner block ends the handle before the connection is
            // closed.
            runQuery(db, QStringLiteral("VACUUM INTO ?"), {copyPath});
        }
        m_source.close();
        // The callback reports Preparing progress and returns false once a stop is asked for; an
        // empty answer means the upgrade succeeded.
        const QString why = Schema::upgradeFile(copyPath, [this](qint64 done, qint64 total) {
            report(Stage::Preparing, done, total);
            return !(m_stop && m_stop->load());
        });
        if (!why.isEmpty())
            throw DbError(QStringLiteral("The file could not be brought up to date for the copy: ") + why);
        openAt(copyPath);
    }

    // User tables only: the backslash makes the underscore in the LIKE pattern literal, so only
    // names starting with "sqlite_" are left out, sqlite_sequence among them. Sorted by name.
    QStringList sourceTables()
    {
        QSqlDatabase db = m_source.db();
        QSqlQuery q = runQuery(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                                  " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        if (q.lastError().isValid())
            throw DbError(q.lastError());
        return names;
    }

    // Tables in the schemas a login may use: the server database must hold none of the program's
    // and no rows at all.
    void checkEmpty(QSqlDatabase &server)
    {
        // Each row gives the bare name, the quoted schema-qualified name, and whether the table is
        // in the current schema; only ordinary and partitioned tables are listed, and system
        // schemas are passed over.
        QSqlQuery q =
            runQuery(server, QStringLiteral("SELECT c.relname, quote_ident(n.nspname) || '.' || quote_ident(c.relname),"
                                            " n.nspname = current_schema()"
                                            " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                                            " WHERE c.relkind IN ('r', 'p') AND n.nspname <> 'information_schema'"
                                            " AND n.nspname NOT LIKE 'pg\\_%'"));
        struct Found {
            QString name;
            QString qualified;
            bool ours;
        };
        std::vector<Found> found;
        while (q.next())
            found.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toBool()});
        // Names that would clash: both tally tables, schema_version, and every table the file
        // holds.
        QSet<QString> programs(kKeptByTheServer.begin(), kKeptByTheServer.end());
        programs << QStringLiteral("schema_version");
        for (const QString &t : sourceTables())
            programs << t;
        QSet<QString> present;
        for (const Found &f : found) {
            // Only tables in the current schema clash by name; a table of the same name in another
            // schema need only be empty.
            if (f.ours && programs.contains(f.name))
                present << f.name;
        }
        const QString where = QStringLiteral("The server database ") + m_target.describe();
        if (!present.isEmpty())
            throw DbError(where + QStringLiteral(" already holds this program's tables (")
                          + sortedSet(present).join(QStringLiteral(", "))
                          + QStringLiteral("). Copy into a new, empty database."));
        // Every table found, in any schema the query lists, must be empty; EXISTS stops at the
        // first row it finds.
        for (const Found &f : found) {
            if (single(server, QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + f.qualified + QLatin1Char(')'))
                    .toBool())
                throw DbError(where + QStringLiteral(" is not empty: its table ") + f.qualified
                              + QStringLiteral(" holds rows. Copy into a new, empty database."));
        }
    }

    // Tally tables are skipped because the server rebuilds them. Every other file table, and each
    // of its columns, must exist on the server. Columns are kept in server order, but only where
    // the file has them. The row count is read inside the file's pinned snapshot, and copyTable
    // later holds its own count against it.
    void planTables(QSqlDatabase &server)
    {
        // The server's tables here are the ones Schema::createWithin just made.
        const QStringList serverTables = server.tables();
        QSqlDatabase source = m_source.db();
        for (const QString &name : sourceTables()) {
            if (kKeptByTheServer.contains(name))
                continue;
            if (!serverTables.contains(name))
                throw DbError(QStringLiteral("The file holds a table this program does not make, ") + name
                              + QStringLiteral(", which the server would not keep."));
            const QSqlRecord onServer = server.record(name);
            const QSqlRecord inFile = source.record(name);
            Table t;
            t.name = name;
            for (int i = 0; i < inFile.count(); ++i) {
                if (!onServer.contains(inFile.fieldName(i)))
                    throw DbError(QStringLiteral("The file's table ") + name + QStringLiteral(" has a column ")
                                  + inFile.fieldName(i) + QStringLiteral(" that the server would not keep."));
            }
            for (int i = 0; i < onServer.count(); ++i) {
                if (inFile.contains(onServer.fieldName(i)))
                    t.columns.push_back({onServer.fieldName(i), kindOf(onServer.field(i))});
            }
            if (!inFile.contains(QStringLiteral("id")))
                throw DbError(QStringLiteral("The file's table ") + name + QStringLiteral(" has no id column"));
            t.rows = single(source, QStringLiteral("SELECT count(*) FROM ") + quotedName(name)).toLongLong();
            t.sums.resize(t.columns.size());
            m_tables.push_back(std::move(t));
        }
    }

    // The server keeps every invoice number unique; a file from before numbers were kept unique
    // may hold one twice, which the server would refuse with no word of which bills.
    void checkInvoiceNumbers()
    {
        // Rows with a NULL number are left out of the grouping; only the duplicate with the lowest
        // id is named, with every id that holds it.
        QSqlDatabase source = m_source.db();
        if (!source.tables().contains(QStringLiteral("invoices")))
            return;
        QSqlQuery q = runQuery(source, QStringLiteral("SELECT invoice_no, group_concat(id, ', ') FROM invoices"
                                                      " WHERE invoice_no IS NOT NULL GROUP BY invoice_no"
                                                      " HAVING count(*) > 1 ORDER BY min(id) LIMIT 1"));
        if (q.next())
            throw DbError(QStringLiteral("The file holds the invoice number %1 more than once (bills %2), and the "
                                         "server keeps every invoice number unique.")
                              .arg(q.value(0).toString(), q.value(1).toString()));
    }

    // The same column list and id order on both sides lets compareRows walk file and server in
    // step; tail goes before the ORDER BY, e.g. " WHERE id > ?".
    QString selectAll(const Table &t, const QString &tail = {}) const
    {
        QStringList names;
        for (const Column &c : t.columns)
            names << quotedName(c.name);
        return QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
               + quotedName(t.name) + tail + QStringLiteral(" ORDER BY id");
    }

    // One statement per batch: each column's values as one array, the rows made by unnest. The
    // server reads an array far faster than as many rows of separate values (measured on five
    // years: 1.7 times the rows per second of a prepared insert of 1000 rows of VALUES).
    QString insertStatement(const Table &t) const
    {
        // For columns id (integer) and name (text) this gives INSERT INTO "t" ("id", "name")
        // SELECT * FROM unnest(CAST(? AS bigint[]), CAST(? AS text[])); each parameter is one
        // array's text.
        QStringList names;
        QStringList arrays;
        for (const Column &c : t.columns) {
            names << quotedName(c.name);
            arrays << QStringLiteral("CAST(? AS %1[])")
                          .arg(c.kind == Kind::Real      ? QStringLiteral("double precision")
                               : c.kind == Kind::Integer ? QStringLiteral("bigint")
                                                         : QStringLiteral("text"));
        }
        return QStringLiteral("INSERT INTO ") + quotedName(t.name) + QStringLiteral(" (")
               + names.join(QStringLiteral(", ")) + QStringLiteral(") SELECT * FROM unnest(")
               + arrays.join(QStringLiteral(", ")) + QLatin1Char(')');
    }

    // Adds `v` (as valueFor() gives it) to an array's text.
    static void appendElement(QString &array, Kind kind, const QVariant &v)
    {
        // Elements are separated by commas; an unquoted NULL is an array null.
        if (!array.isEmpty())
            array += QLatin1Char(',');
        if (v.isNull()) {
            array += QLatin1String("NULL");
            return;
        }
        switch (kind) {
        case Kind::Integer: array += QString::number(v.toLongLong()); return;
        case Kind::Real: {
            const double d = v.toDouble();
            if (std::isinf(d)) {
                array += d < 0 ? QLatin1String("-Infinity") : QLatin1String("Infinity");
                return;
            }
            // The shortest text that reads back as exactly this real.
            char buf[64];
            // Without a format, to_chars gives the shortest text that reads back as the same
            // double, e.g. "0.1" or "1e+20".
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
            if (ec != std::errc())
                throw DbError(QStringLiteral("A figure could not be written out"));
            array += QLatin1String(buf, end - buf);
            return;
        }
        // Text is always quoted, so an empty string or the word NULL stays a text, and quotes and
        // backslashes get a backslash: a"b becomes "a\"b".
        case Kind::Text: {
            const QString text = v.toString();
            array += QLatin1Char('"');
            for (const QChar c : text) {
                if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                    array += QLatin1Char('\\');
                array += c;
            }
            array += QLatin1Char('"');
            return;
        }
        }
    }

    // Names the table, the row's id and the column, so the user can find the value in the file.
    DbError cannotTake(const Table &t, qint64 id, const Column &c, const QString &what) const
    {
        return DbError(QStringLiteral("the server cannot take the file's table %1, row %2: its %3 holds %4.")
                           .arg(t.name)
                           .arg(id)
                           .arg(c.name, what));
    }

    // The file's value, as the server column is to hold it; throws for one it cannot hold.
    QVariant valueFor(const Table &t, const RowCursor &rows, int i, qint64 id)
    {
        // A null comes back as a null QVariant of the column's type, so appendElement writes NULL
        // and the total leaves it out.
        const Column &c = t.columns[size_t(i)];
        if (rows.isNull(i))
            return QVariant(c.kind == Kind::Real      ? QMetaType::fromType<double>()
                            : c.kind == Kind::Integer ? QMetaType::fromType<qlonglong>()
                                                      : QMetaType::fromType<QString>());
        const QVariant v = rows.value(i);
        switch (c.kind) {
        // A real column takes doubles, and whole numbers only when a double holds them exactly.
        case Kind::Real:
            if (v.typeId() == QMetaType::Double)
                return v;
            if (v.typeId() == QMetaType::LongLong) {
                const qlonglong whole = v.toLongLong();
                const double real = double(whole);
                // Values at or past the bound are out of qlonglong's range, so the cast back is
                // only tried below it; the round trip then catches whole numbers a double rounds,
                // e.g. 2^53 + 1 reads back as 2^53.
                if (real >= 9.2233720368547758e18 || qlonglong(real) != whole)
                    throw cannotTake(t, id, c, QStringLiteral("a whole number no real can hold exactly"));
                return real;
            }
            throw cannotTake(t, id, c, QStringLiteral("the text %1 where the server keeps a number").arg(shown(v)));
        // Only whole numbers: a real such as 2.0 or a text of digits is refused rather than
        // converted.
        case Kind::Integer:
            if (v.typeId() == QMetaType::LongLong)
                return v;
            throw cannotTake(t, id, c, QStringLiteral("%1 where the server keeps a whole number").arg(shown(v)));
        case Kind::Text: {
            if (v.typeId() != QMetaType::QString)
                throw cannotTake(t, id, c, QStringLiteral("%1 where the server keeps a text").arg(shown(v)));
            // The raw bytes are decoded again with a strict decoder, so invalid UTF-8 is reported
            // instead of being quietly replaced; PostgreSQL text cannot hold a NUL, so that is
            // refused too.
            const QByteArrayView bytes = rows.utf8(i);
            QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decode(bytes);
            if (decode.hasError())
                throw cannotTake(t, id, c, QStringLiteral("a text that is not valid UTF-8"));
            if (text.contains(QChar(0)))
                throw cannotTake(t, id, c, QStringLiteral("a text with a NUL character"));
            return text;
        }
        }
        return v;
    }

    // Reads the table in id order and builds each column's array text one row at a time. Every
    // perBatch rows, send() binds the arrays in column order and runs the prepared insert, then
    // reports progress and checks for a stop. Real totals are taken from the same values that are
    // sent.
    void copyTable(QSqlDatabase &server, Table &t)
    {
        constexpr qint64 perBatch = 5000;
        QSqlQuery insert(server);
        if (!insert.prepare(insertStatement(t)))
            throw DbError(insert.lastError());
        std::vector<QString> arrays(t.columns.size());
        qint64 inBatch = 0;
        qint64 firstId = 0;
        qint64 lastId = 0;
        // Each array is cleared once bound, so the next batch starts empty; firstId and lastId
        // name the batch's rows if the server refuses it.
        const auto send = [&] {
            for (QString &array : arrays) {
                insert.addBindValue(QLatin1Char('{') + array + QLatin1Char('}'));
                array.clear();
            }
            if (!insert.exec())
                throw DbError(QStringLiteral("the server refused the file's table %1 (rows %2 to %3): %4")
                                  .arg(t.name)
                                  .arg(firstId)
                                  .arg(lastId)
                                  .arg(insert.lastError().databaseText().trimmed()));
            m_done += inBatch;
            inBatch = 0;
            report(Stage::Copying, m_done, m_total);
            stopIfAsked();
        };
        // planTables makes sure the file has an id column and the server has every file column, so
        // id is always among the columns here.
        const int idAt = columnIndex(t, QStringLiteral("id"));
        RowCursor rows(m_source.db(), selectAll(t));
        qint64 counted = 0;
        while (rows.next()) {
            const qint64 id = rows.integer(idAt);
            if (inBatch == 0)
                firstId = id;
            lastId = id;
            for (size_t i = 0; i < t.columns.size(); ++i) {
                const QVariant v = valueFor(t, rows, int(i), id);
                // The total is taken from the converted value, so a whole number in a real column
                // adds its double.
                if (t.columns[i].summed() && !v.isNull())
                    addExactly(t.sums[i], v.toDouble());
                appendElement(arrays[i], t.columns[i].kind, v);
            }
            ++counted;
            if (++inBatch == perBatch)
                send();
        }
        // The last, partial batch; with no rows at all nothing is sent.
        if (inBatch > 0)
            send();
        // Read in the same transaction as the count: anything else is a fault in the reading.
        if (counted != t.rows)
            throw DbError(QStringLiteral("the file's table %1 gave %2 rows where it counts %3")
                              .arg(t.name)
                              .arg(counted)
                              .arg(t.rows));
    }

    // -1 when the table has no column of that name.
    static int columnIndex(const Table &t, const QString &name)
    {
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (t.columns[i].name == name)
                return int(i);
        }
        return -1;
    }

    // The next id the server hands out is past every id the file ever gave, as the file's own
    // next one would be (a deleted bill's id is not given again).
    void moveSequences(QSqlDatabase &server)
    {
        // sqlite_sequence keeps the highest id each AUTOINCREMENT table ever gave, which can be
        // past the current max(id): ids up to 120 with 119 and 120 deleted leaves max 118 and seq
        // 120, so setval(120, true) makes the next id 121.
        QSqlDatabase source = m_source.db();
        QHash<QString, qint64> given;
        if (source.tables().contains(QStringLiteral("sqlite_sequence"))) {
            QSqlQuery q = runQuery(source, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
            while (q.next())
                given.insert(q.value(0).toString(), q.value(1).toLongLong());
        }
        for (const QString &table : server.tables()) {
            if (!server.record(table).contains(QStringLiteral("id")))
                continue;
            // The table name is passed quoted because the function reads it as an identifier; a
            // table whose id has no sequence gives NULL and is skipped.
            const QVariant sequence =
                single(server, QStringLiteral("SELECT pg_get_serial_sequence(?, 'id')"), {quotedName(table)});
            if (sequence.isNull())
                continue;
            const qint64 highest = std::max(
                single(server, QStringLiteral("SELECT coalesce(max(id), 0) FROM ") + quotedName(table)).toLongLong(),
                given.value(table, 0));
            // With nothing in the table and nothing ever given, the sequence stays as the schema
            // made it.
            if (highest > 0)
                single(server, QStringLiteral("SELECT setval(?, ?, true)"), {sequence.toString(), highest});
        }
    }

    // The server's indexes that no constraint needs (the primary keys and unique columns stay),
    // dropped; answers the statements that make them again.
    QStringList setAsideLookups(QSqlDatabase &server)
    {
        // Indexes in the current schema that no constraint uses; pg_get_indexdef gives each one's
        // whole CREATE INDEX statement, which run() executes again after the rows. All are read
        // before any is dropped.
        QSqlQuery q = runQuery(server, QStringLiteral("SELECT quote_ident(i.relname), pg_get_indexdef(i.oid)"
                                                      " FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid"
                                                      " JOIN pg_class t ON t.oid = x.indrelid"
                                                      " JOIN pg_namespace n ON n.oid = t.relnamespace"
                                                      " WHERE n.nspname = current_schema() AND NOT EXISTS"
                                                      " (SELECT 1 FROM pg_constraint c WHERE c.conindid = i.oid)"));
        QStringList names;
        QStringList statements;
        while (q.next()) {
            names << q.value(0).toString();
            statements << q.value(1).toString();
        }
        for (const QString &name : std::as_const(names))
            Engines::run(server, QStringLiteral("DROP INDEX ") + name);
        return statements;
    }

    // The listed bills by day and block and the production entries by product, as the server
    // counted them from the rows copied, must be what the file's own triggers counted: the same
    // rule kept by two engines.
    void checkTallies(QSqlDatabase &server)
    {
        struct Tally {
            const char *table;
            const char *columns;
            const char *count;
        };
        // For each tally: the columns compared, and the count column whose zero rows are left out
        // on both sides, so a row kept at zero on one side and absent on the other still matches.
        const Tally tallies[] = {
            {"invoice_tally", "day, block, shown", "shown"},
            {"production_tally", "product_id, entries", "entries"},
        };
        const QStringList inFile = sourceTables();
        for (const Tally &t : tallies) {
            const QString table = QString::fromLatin1(t.table);
            // A file without this tally table gives nothing to compare.
            if (!inFile.contains(table))
                continue;
            const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 <> 0 ORDER BY %1")
                                    .arg(QString::fromLatin1(t.columns), table, QString::fromLatin1(t.count));
            // Each row becomes its values as integers joined by spaces, in the query's sort order,
            // so the two lists compare as wholes.
            const auto read = [&sql](const QSqlDatabase &db) {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                if (!q.exec(sql))
                    throw DbError(q.lastError());
                QStringList rows;
                while (q.next()) {
                    QStringList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << QString::number(q.value(i).toLongLong());
                    rows << row.join(QLatin1Char(' '));
                }
                return rows;
            };
            const QStringList here = read(m_source.db());
            const QStringList there = read(server);
            if (here != there)
                throw DbError(QStringLiteral("the server's counts in %1 (%2 entries) differ from the file's (%3 "
                                             "entries)")
                                  .arg(table)
                                  .arg(there.size())
                                  .arg(here.size()));
        }
    }

    // Fills the result's table and answers the first difference found (empty when none).
    QString compare(QSqlDatabase &server, Result &result)
    {
        // With extra_float_digits above zero the server writes each double in its shortest exact
        // form, and ::text::numeric then sums that decimal exactly, as addExactly does in the
        // file; LOCAL keeps the setting to this transaction.
        Engines::run(server, QStringLiteral("SET LOCAL extra_float_digits = 1"));
        QString first;
        qint64 checked = 0;
        for (const Table &t : m_tables) {
            TableCheck check;
            check.table = t.name;
            check.rowsInFile = t.rows;
            QStringList totals;
            for (const Column &c : t.columns) {
                if (c.summed())
                    totals << QStringLiteral(", sum((%1)::text::numeric)::text").arg(quotedName(c.name));
            }
            // One query per table: the row count, then one exact total for each real column, in
            // column order.
            QSqlQuery q = runQuery(server, QStringLiteral("SELECT count(*)") + totals.join(QString())
                                               + QStringLiteral(" FROM ") + quotedName(t.name));
            if (!q.next())
                throw DbError(q.lastError());
            check.rowsOnServer = q.value(0).toLongLong();
            // Totals start after the count, in the same order as the summed columns.
            int at = 1;
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (!t.columns[i].summed())
                    continue;
                // Both totals are normalised, so "12.50" from one side matches "12.5" from the
                // other.
                check.sums.append(
                    {t.columns[i].name, normalTotal(t.sums[i].toString()), normalTotal(q.value(at++).toString())});
            }
            // Rows are compared even when counts differ, and checked grows by each row compared,
            // for progress.
            check.rowDifference = compareRows(server, t, checked);
            check.rowsCompared = true;
            // Only the first mismatch becomes the message, with a count difference before a row
            // difference before a total; every table still goes into the result.
            if (first.isEmpty() && !check.matches()) {
                if (check.rowsInFile != check.rowsOnServer)
                    first = QStringLiteral("%1 holds %2 rows on the server and %3 in the file")
                                .arg(t.name)
                                .arg(check.rowsOnServer)
                                .arg(check.rowsInFile);
                else if (!check.rowDifference.isEmpty())
                    first = check.rowDifference;
                else
                    first = t.name + QStringLiteral(": a total differs");
            }
            result.tables.append(check);
        }
        report(Stage::Checking, checked, m_total);
        // Every table the server has beside them, but the ones the copy made, is empty.
        for (const QString &table : server.tables()) {
            if (copied(table) || kKeptByTheServer.contains(table) || table == QLatin1String("schema_version"))
                continue;
            const qint64 rows =
                single(server, QStringLiteral("SELECT count(*) FROM ") + quotedName(table)).toLongLong();
            if (rows != 0 && first.isEmpty())
                first = QStringLiteral("%1 holds %2 rows on the server and none in the file").arg(table).arg(rows);
        }
        return first;
    }

    bool copied(const QString &name) const
    {
        for (const Table &t : m_tables) {
            if (t.name == name)
                return true;
        }
        return false;
    }

    // Every row of `t` read back from the server beside the file's, in id order.
    QString compareRows(QSqlDatabase &server, const Table &t, qint64 &checked)
    {
        // The file is read in one id-ordered pass; the server is read in blocks of kReadBlock rows
        // after the last id seen, since a server connection holds a statement's whole answer. The
        // two are walked in step.
        RowCursor file(m_source.db(), selectAll(t));
        const int columns = int(t.columns.size());
        const int idAt = columnIndex(t, QStringLiteral("id"));
        QSqlQuery back(server);
        back.setForwardOnly(true);
        if (!back.prepare(selectAll(t, QStringLiteral(" WHERE id > ?")) + QStringLiteral(" LIMIT %1").arg(kReadBlock)))
            throw DbError(back.lastError());
        // The lowest possible id, so the first block starts at the table's first row.
        qint64 after = std::numeric_limits<qint64>::min();
        qint64 inBlock = kReadBlock;
        bool open = false;
        for (;;) {
            // A new block is asked for at the start and whenever the current one is used up.
            if (!open || !back.next()) {
                if (back.lastError().isValid())
                    throw DbError(back.lastError());
                // A block shorter than kReadBlock ends the table: 45000 rows come as 20000, 20000
                // and 5000, and exactly 40000 end with an empty third block.
                if (open && inBlock < kReadBlock) {
                    // The server's rows are all read: the file must have no more.
                    if (file.next())
                        return QStringLiteral("%1: row %2 of the file is missing on the server")
                            .arg(t.name)
                            .arg(file.integer(idAt));
                    return {};
                }
                back.addBindValue(after);
                if (!back.exec())
                    throw DbError(back.lastError());
                open = true;
                inBlock = 0;
                report(Stage::Checking, checked, m_total);
                stopIfAsked();
                continue;
            }
            ++inBlock;
            // The last id read becomes the lower bound of the next block.
            after = back.value(idAt).toLongLong();
            if (!file.next())
                return QStringLiteral("%1: row %2 on the server is not in the file").arg(t.name).arg(after);
            ++checked;
            // Columns are compared in order, and the first one that differs is reported.
            for (int i = 0; i < columns; ++i) {
                const QVariant there = back.value(i);
                const QString difference = differs(t.columns[size_t(i)], file, i, there);
                if (!difference.isEmpty())
                    return QStringLiteral("%1, row %2, %3: %4")
                        .arg(t.name)
                        .arg(file.integer(idAt))
                        .arg(t.columns[size_t(i)].name, difference);
            }
        }
    }

    // Empty when the server's value is the file's exactly.
    static QString differs(const Column &c, const RowCursor &file, int i, const QVariant &there)
    {
        // A null matches only a null.
        const QVariant here = file.isNull(i) ? QVariant() : file.value(i);
        const auto said = [&] {
            return QStringLiteral("%1 in the file, %2 on the server").arg(shown(here), shown(there));
        };
        if (here.isNull() || there.isNull())
            return here.isNull() == there.isNull() ? QString() : said();
        switch (c.kind) {
        case Kind::Real: {
            const double a = here.toDouble();
            bool ok = false;
            const double b = there.toDouble(&ok);
            // Compared bit for bit, so 0.0 and -0.0 differ, and a server value that is not a
            // number never matches.
            return ok && std::memcmp(&a, &b, sizeof a) == 0 ? QString() : said();
        }
        case Kind::Integer: {
            bool ok = false;
            // Both the value and the conversion's success must hold.
            return there.toLongLong(&ok) == here.toLongLong() && ok ? QString() : said();
        }
        case Kind::Text: return there.toString() == file.text(i) ? QString() : said();
        }
        return said();
    }

    QString m_file;
    ServerAddress m_target;
    // A reference to the caller's callback, valid for as long as copy() runs.
    const Progress &m_progress;
    const std::atomic<bool> *m_stop;
    OwnConnection m_source;
    OwnConnection m_server;
    std::unique_ptr<QTemporaryDir> m_scratch;
    std::vector<Table> m_tables;
    qint64 m_total = 0;
    // Rows sent so far, across all tables; with m_total it makes the Copying progress.
    qint64 m_done = 0;
};

} // namespace

// A check not yet row-compared never matches; totals compare as the normalised texts held in sums.
bool TableCheck::matches() const
{
    if (rowsInFile != rowsOnServer || !rowsCompared || !rowDifference.isEmpty())
        return false;
    for (const ColumnSum &s : sums) {
        if (s.inFile != s.onServer)
            return false;
    }
    return true;
}

// A table without real columns takes one line; otherwise each summed column takes a line, with the
// table's name, counts and verdict only on the first. Cells are padded to each column's widest
// cell and joined by two spaces.
QString Result::printable() const
{
    const QStringList head{QStringLiteral("Table"),  QStringLiteral("Rows in file"),  QStringLiteral("Rows on server"),
                           QStringLiteral("Column"), QStringLiteral("Total in file"), QStringLiteral("Total on server"),
                           QStringLiteral("Same")};
    std::vector<QStringList> lines{head};
    for (const TableCheck &t : tables) {
        const QString same = t.matches() ? QStringLiteral("yes") : QStringLiteral("NO");
        // A negative server count is shown as "-".
        const QString onServer = t.rowsOnServer < 0 ? QStringLiteral("-") : QString::number(t.rowsOnServer);
        if (t.sums.isEmpty()) {
            lines.push_back({t.table, QString::number(t.rowsInFile), onServer, QString(), QString(), QString(), same});
            continue;
        }
        bool firstLine = true;
        for (const ColumnSum &s : t.sums) {
            lines.push_back({firstLine ? t.table : QString(), firstLine ? QString::number(t.rowsInFile) : QString(),
                             firstLine ? onServer : QString(), s.column, s.inFile, s.onServer,
                             firstLine ? same : QString()});
            firstLine = false;
        }
    }
    std::vector<qsizetype> widths(head.size(), 0);
    for (const QStringList &line : lines) {
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], line[i].size());
    }
    // Names to the left, figures to the right.
    const auto numeric = [](qsizetype column) { return column == 1 || column == 2 || column == 4 || column == 5; };
    QString out;
    for (const QStringList &line : lines) {
        QStringList cells;
        for (qsizetype i = 0; i < line.size(); ++i)
            cells << (numeric(i) ? line[i].rightJustified(widths[size_t(i)])
                                 : line[i].leftJustified(widths[size_t(i)]));
        QString text = cells.join(QStringLiteral("  "));
        // Trailing spaces from the padding of empty cells are trimmed from each line.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text + QLatin1Char('\n');
    }
    return out;
}

// The Copier lives only for this call, so the progress reference it keeps stays valid.
Result copy(const QString &file, const ServerAddress &target, const Progress &progress, const std::atomic<bool> *stop)
{
    Copier copier(file, target, progress, stop);
    return copier.run();
}

// Checking and any value outside the enum both give "Comparing".
QString stageName(Stage stage)
{
    switch (stage) {
    case Stage::Preparing:
        return QStringLiteral("Preparing the file");
    case Stage::Copying:
        return QStringLiteral("Copying");
    case Stage::Checking:
        break;
    }
    return QStringLiteral("Comparing");
}

} // namespace CopyToServer
