#include "db_error.h"

#include <QSqlError>

namespace {

struct Described {
    QString text;
    DbError::Kind kind;
};

// SQLite's primary result codes (the low byte of an extended code).
constexpr int kBusy = 5;
constexpr int kLocked = 6;
constexpr int kReadOnly = 8;
constexpr int kCorrupt = 11;
constexpr int kFull = 13;
constexpr int kCantOpen = 14;
constexpr int kNotADb = 26;

Described describe(int code, const QString &own)
{
    switch (code & 0xff) {
    case kNotADb:
        return {QStringLiteral("The database cannot be read: file is not a database"), DbError::Kind::Unreadable};
    case kCorrupt:
        return {QStringLiteral("The database cannot be read: database disk image is malformed"),
                DbError::Kind::Unreadable};
    case kBusy:
    case kLocked: return {QStringLiteral("The database is in use by another program"), DbError::Kind::Busy};
    case kFull: return {QStringLiteral("The disk is full"), DbError::Kind::DiskFull};
    case kReadOnly:
        return {QStringLiteral("The database cannot be written: the file is read-only"), DbError::Kind::Other};
    case kCantOpen:
        return {QStringLiteral("The database cannot be opened: ") + own, DbError::Kind::Other};
    default: return {own, DbError::Kind::Other};
    }
}

// A server's five-character SQLSTATE (SQLite's codes are numbers below 10000).
bool isSqlState(const QString &code)
{
    bool ok = false;
    return code.size() == 5 && (code.toInt(&ok) >= 10000 || !ok || code.startsWith(QLatin1Char('0')));
}

Described describeServer(const QString &state, const QSqlError &error)
{
    const QString own = error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText().trimmed();
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
        || state == QLatin1String("57P03"))
        return {QStringLiteral("The database server cannot be reached: ") + own, DbError::Kind::Other};
    if (state == QLatin1String("53100"))
        return {QStringLiteral("The database server's disk is full"), DbError::Kind::DiskFull};
    // Another counter held what this statement needed for too long, or both waited for each other.
    if (state == QLatin1String("40P01") || state == QLatin1String("40001") || state == QLatin1String("55P03"))
        return {QStringLiteral("The database is in use by another program"), DbError::Kind::Busy};
    if (state == QLatin1String("25006"))
        return {QStringLiteral("The database cannot be written: the connection is read-only"), DbError::Kind::Other};
    return {own, DbError::Kind::Other};
}

Described describe(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (isSqlState(code))
        return describeServer(code, error);
    bool ok = false;
    const int number = code.toInt(&ok);
    return describe(ok ? number : 0, error.text());
}

} // namespace

DbError::DbError(const QString &message, Kind kind)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
{
}

DbError::DbError(const QSqlError &error)
    : DbError(describe(error).text, describe(error).kind)
{
}

DbError DbError::fromSqlite(int code, const QString &message)
{
    const Described d = describe(code, message);
    return DbError(d.text, d.kind);
}
