#include "engine_statements.h"

#include "database/db_error.h"
#include "database/db_helper.h"
#include "database/engine.h"

namespace EngineStatements {

namespace {
bool onServer()
{
    return DBHelper::engine()->isServer();
}

// A text as an SQL literal: quotes doubled.
QString literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace

void refuseInserts(const QString &table, const QString &words)
{
    const QString name = QStringLiteral("refuse_") + table;
    if (!onServer()) {
        DBHelper::exec(QStringLiteral("CREATE TRIGGER ") + name + QStringLiteral(" BEFORE INSERT ON ") + table
                       + QStringLiteral(" BEGIN SELECT RAISE(ABORT, ") + literal(words) + QStringLiteral("); END"));
        return;
    }
    // The server's triggers call a function; the words go into it as a literal, not a format.
    DBHelper::exec(QStringLiteral("CREATE FUNCTION ") + name
                   + QStringLiteral("() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '%', ")
                   + literal(words) + QStringLiteral("; END $$"));
    DBHelper::exec(QStringLiteral("CREATE TRIGGER ") + name + QStringLiteral(" BEFORE INSERT ON ") + table
                   + QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION ") + name + QStringLiteral("()"));
}

QString storedBytes(const QString &column)
{
    // The server keeps text in the database's encoding; asking for UTF-8 gives the bytes as
    // stored in a UTF-8 database and fails loudly in any other.
    return onServer() ? QStringLiteral("convert_to(") + column + QStringLiteral(", 'UTF8')")
                      : QStringLiteral("CAST(") + column + QStringLiteral(" AS BLOB)");
}

QString failureOf(const QString &sql)
{
    try {
        DBHelper::exec(sql);
    } catch (const DbError &e) {
        return e.text();
    }
    return {};
}

} // namespace EngineStatements
