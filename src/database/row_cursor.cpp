/*
 * Steps through a query's rows forward, either through QSqlQuery or, when the Qt SQLite driver
 * runs the same SQLite build this program links, straight through the sqlite3 statement API on the
 * driver's own handle. open picks the path, and afterwards a cursor holds either m_query or
 * m_stmt; each accessor checks m_query first and otherwise reads m_stmt. The direct path hands out
 * views into SQLite's row buffers, while the QSqlQuery path copies into the per-column buffers
 * m_texts and m_bytes. A view from text or utf8 therefore lasts only until the next row or the
 * next read of that column.
 */
#include "row_cursor.h"

#include "db_helper.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

namespace {

// Set only through forcePortableForTesting; while true every cursor goes through QSqlQuery.
bool forcedPortable = false;

// Compares sqlite_source_id() as the driver's library reports it with the linked library's
// sqlite3_sourceid(); the answer is worked out once and kept in a static. Without
// CANTEEN_DIRECT_SQLITE it is always false.
bool sameSqliteAsDriver()
{
#ifdef CANTEEN_DIRECT_SQLITE
    // The driver's library answers for itself; it must be the build this program links.
    // Asked on a memory database of its own: the canteen file may be opening right now.
    static const bool same = [] {
        const QString name = QStringLiteral("canteen-sqlite-probe");
        bool answer = false;
        {
            QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            probe.setDatabaseName(QStringLiteral(":memory:"));
            if (probe.open()) {
                QSqlQuery q(probe);
                answer = q.exec(QStringLiteral("SELECT sqlite_source_id()")) && q.next()
                         && q.value(0).toString() == QString::fromLatin1(sqlite3_sourceid());
            }
            probe.close();
        }
        QSqlDatabase::removeDatabase(name);
        return answer;
    }();
    return same;
#else
    return false;
#endif
}

// The driver hands its handle out as a QVariant; only one whose type is named "sqlite3*" is taken
// as SQLite, and a null pointer inside it means the connection is closed.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("The database connection is not SQLite"));
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData());
    if (!h)
        throw DbError(QStringLiteral("The database connection is closed"));
    return h;
}

// Throws with the connection's extended code and message for the failure that just happened.
[[noreturn]] void fail(sqlite3 *db)
{
    throw DbError::fromSqlite(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

bool RowCursor::direct()
{
    return !forcedPortable && sameSqliteAsDriver();
}

// nullptr when direct reading is off, or when the connection is not an open SQLite one, instead of
// throwing.
sqlite3 *RowCursor::directHandle(const QSqlDatabase &db)
{
    if (!direct())
        return nullptr;
    try {
        return handleOf(db);
    } catch (const DbError &) {
        return nullptr;
    }
}

void RowCursor::forcePortableForTesting(bool portable)
{
    forcedPortable = portable;
}

RowCursor::RowCursor(const QString &sql, const QVariantList &params)
{
    open(DBHelper::database(), sql, params);
}

RowCursor::RowCursor(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    open(db, sql, params);
}

void RowCursor::open(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    // Another engine's connection is read through QSqlQuery.
    if (!direct() || db.driverName() != QLatin1String("QSQLITE")) {
        auto query = std::make_unique<QSqlQuery>(db);
        query->setForwardOnly(true);
        if (!query->prepare(sql))
            throw DbError(query->lastError().text());
        for (const QVariant &p : params)
            query->addBindValue(p);
        if (!query->exec())
            throw DbError(query->lastError().text());
        m_query = std::move(query);
        const int columns = m_query->record().count();
        // One buffer per result column, filled by text and utf8 on this path.
        m_texts.resize(size_t(columns));
        m_bytes.resize(size_t(columns));
        return;
    }
    sqlite3 *handle = handleOf(db);
    const QByteArray text = sql.toUtf8();
    // Only the first statement in `sql` is compiled; text holding no statement at all leaves
    // m_stmt null.
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail(handle);
    if (!m_stmt)
        throw DbError(QStringLiteral("Empty statement"));
    // SQLite numbers parameters from 1. Integer and bool types bind as 64-bit integers, double and
    // float as doubles, and anything else as UTF-16 text copied by SQLITE_TRANSIENT, because `s`
    // goes away after the bind.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &p = params[i];
        int rc = SQLITE_OK;
        if (p.isNull()) {
            rc = sqlite3_bind_null(m_stmt, i + 1);
        } else {
            switch (p.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool: rc = sqlite3_bind_int64(m_stmt, i + 1, p.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(m_stmt, i + 1, p.toDouble()); break;
            default: {
                const QString s = p.toString();
                rc = sqlite3_bind_text16(m_stmt, i + 1, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK) {
            // Finalized here because a constructor that throws never runs the destructor.
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            fail(handle);
        }
    }
}

RowCursor::~RowCursor()
{
    // On the QSqlQuery path m_stmt is null, and finalizing null does nothing.
    sqlite3_finalize(m_stmt);
}

bool RowCursor::next()
{
    if (m_query) {
        if (m_query->next())
            return true;
        // A false result with an error set is a failure, not the end of the rows.
        if (m_query->lastError().isValid())
            throw DbError(m_query->lastError());
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any result other than a row or done throws with the error of the statement's own connection.
    fail(sqlite3_db_handle(m_stmt));
}

int RowCursor::columnCount() const
{
    if (m_query)
        return m_query->record().count();
    return sqlite3_column_count(m_stmt);
}

int RowCursor::columnIndex(const QString &name) const
{
    if (m_query)
        return m_query->record().indexOf(name);
    // Scans every column and compares each name exactly; -1 when none matches, which the callers
    // treat as a missing column.
    for (int c = 0; c < columnCount(); ++c) {
        if (name == QString::fromUtf8(sqlite3_column_name(m_stmt, c)))
            return c;
    }
    return -1;
}

QString RowCursor::columnName(int column) const
{
    if (m_query)
        return m_query->record().fieldName(column);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

bool RowCursor::isNull(int column) const
{
    if (m_query)
        return m_query->isNull(column);
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 RowCursor::integer(int column) const
{
    if (m_query)
        return m_query->value(column).toLongLong();
    return sqlite3_column_int64(m_stmt, column);
}

double RowCursor::real(int column) const
{
    if (m_query)
        return m_query->value(column).toDouble();
    return sqlite3_column_double(m_stmt, column);
}

QStringView RowCursor::text(int column) const
{
    if (m_query) {
        if (m_query->isNull(column))
            return {};
        m_texts[size_t(column)] = m_query->value(column).toString();
        return m_texts[size_t(column)];
    }
    // A NULL column gives a null pointer and so an empty view. The byte count is halved to get
    // UTF-16 units, e.g. 10 bytes give 5 units.
    const void *data = sqlite3_column_text16(m_stmt, column);
    if (!data)
        return {};
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    return QStringView(static_cast<const char16_t *>(data), bytes / qsizetype(sizeof(char16_t)));
}

QByteArrayView RowCursor::utf8(int column) const
{
    if (m_query) {
        if (m_query->isNull(column))
            return {};
        m_bytes[size_t(column)] = m_query->value(column).toString().toUtf8();
        return m_bytes[size_t(column)];
    }
    // Same as text, but over SQLite's UTF-8 form of the column.
    const unsigned char *data = sqlite3_column_text(m_stmt, column);
    if (!data)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(data), sqlite3_column_bytes(m_stmt, column));
}

QVariant RowCursor::value(int column) const
{
    if (m_query)
        return m_query->value(column);
    // Maps SQLite's storage class to a QVariant; any other class, text or blob, is returned as
    // text.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, column));
    default: return QVariant(text(column).toString());
    }
}
