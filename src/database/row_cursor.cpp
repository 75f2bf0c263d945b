#include "row_cursor.h"

#include "db_helper.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace {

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

[[noreturn]] void fail(sqlite3 *db)
{
    throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

RowCursor::RowCursor(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = handleOf(DBHelper::database());
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail(db);
    if (!m_stmt)
        throw DbError(QStringLiteral("Empty statement"));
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
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            fail(db);
        }
    }
}

RowCursor::~RowCursor()
{
    sqlite3_finalize(m_stmt);
}

bool RowCursor::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(sqlite3_db_handle(m_stmt));
}

int RowCursor::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

int RowCursor::columnIndex(const QString &name) const
{
    for (int c = 0; c < columnCount(); ++c) {
        if (name == QString::fromUtf8(sqlite3_column_name(m_stmt, c)))
            return c;
    }
    return -1;
}

bool RowCursor::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 RowCursor::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double RowCursor::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QStringView RowCursor::text(int column) const
{
    const void *data = sqlite3_column_text16(m_stmt, column);
    if (!data)
        return {};
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    return QStringView(static_cast<const char16_t *>(data), bytes / qsizetype(sizeof(char16_t)));
}

QByteArrayView RowCursor::utf8(int column) const
{
    const unsigned char *data = sqlite3_column_text(m_stmt, column);
    if (!data)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(data), sqlite3_column_bytes(m_stmt, column));
}
