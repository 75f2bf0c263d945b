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

// The server's report in the words an operator reads: its primary message alone. The client
// library sends the severity ("ERROR:  "), then lines that quote the statement ("LINE 1: PREPARE
// qpsqlpstmt_3 AS INSERT ...") with a caret under it, and the driver adds the state code: none of
// that says more than the message, and a notification is one line.
QString serverMessage(const QString &state, const QString &text)
{
    QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    // The severity word is in the server's language; its two spaces are not.
    if (const qsizetype mark = line.indexOf(QLatin1String(":  "));
        mark > 0 && mark < 24 && !line.left(mark).contains(QLatin1Char(' ')))
        line = line.mid(mark + 3).trimmed();
    const QString code = QLatin1Char('(') + state + QLatin1Char(')');
    if (line.endsWith(code))
        line.chop(code.size());
    return line.trimmed();
}

Described describeServer(const QString &state, const QSqlError &error)
{
    const QString given = error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText();
    QString own = serverMessage(state, given);
    if (own.isEmpty())
        own = given.trimmed();
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
        || state == QLatin1String("57P03"))
        return {QStringLiteral("The database server cannot be reached: ") + own, DbError::Kind::Unreachable};
    if (state == QLatin1String("53100"))
        return {QStringLiteral("The database server's disk is full"), DbError::Kind::DiskFull};
    // Another counter held what this statement needed for too long, or both waited for each other.
    if (state == QLatin1String("40P01") || state == QLatin1String("40001") || state == QLatin1String("55P03"))
        return {QStringLiteral("The database is in use by another program"), DbError::Kind::Busy};
    if (state == QLatin1String("25006"))
        return {QStringLiteral("The database cannot be written: the connection is read-only"), DbError::Kind::Other};
    return {own, DbError::Kind::Other};
}

// What the client library says when the connection broke under a statement; it has no state
// code then, since no server answered.
bool brokenConnection(const QSqlError &error)
{
    static const char *const kSigns[] = {
        "server closed the connection", "no connection to the server", "could not send data to server",
        "could not receive data from server", "connection not open", "terminating connection",
        "connection to server was lost", "connection timed out", "Connection refused", "SSL SYSCALL error",
    };
    const QString text = error.databaseText() + QLatin1Char('\n') + error.driverText();
    for (const char *sign : kSigns) {
        if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

Described describe(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (isSqlState(code))
        return describeServer(code, error);
    if (brokenConnection(error))
        return {QStringLiteral("The database server cannot be reached: ") + error.text().trimmed(),
                DbError::Kind::Unreachable};
    bool ok = false;
    const int number = code.toInt(&ok);
    return describe(ok ? number : 0, error.text());
}

} // namespace

const QString DbError::unreachableText = QStringLiteral("The server cannot be reached: retrying…");

DbError DbError::unreachable()
{
    return DbError(unreachableText, Kind::Unreachable);
}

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
