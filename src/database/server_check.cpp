/*
 * Tries a PostgreSQL connection with a given address and password on a throwaway named connection
 * whose transactions default to read-only, and turns the result into one line for the operator. A
 * failure is sorted into a Problem, by SQLSTATE first and the client library's words second, and
 * failureText words it from that kind and the address. On success it reports the server's version,
 * the schema version and the number of bills, or says the database is empty or too new.
 */
#include "server_check.h"

#include "password_file.h"
#include "schema.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace ServerCheck {

namespace {

// Case-insensitive substring test; the words are read as Latin-1.
bool mentions(const QString &message, const char *words)
{
    return message.contains(QLatin1String(words), Qt::CaseInsensitive);
}

// Quoted for the client library's connection string: backslash and quote escaped.
QString quoted(const QString &value)
{
    // Backslashes go first: done after the quotes, the backslash added before each quote would be
    // doubled again. Example: a'b becomes 'a\'b'.
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// The client library's message without its "connection to server at ... failed:" preamble and
// the server's "FATAL:" marker, on one line.
QString essence(const QString &message)
{
    QString m = message.trimmed();
    // 9 is the length of " failed: ". Example: "connection to server at … failed: FATAL:  no
    // pg_hba.conf entry …" keeps "no pg_hba.conf entry …" once "FATAL:" is cut and spaces are
    // simplified.
    const qsizetype failed = m.indexOf(QLatin1String(" failed: "));
    if (m.startsWith(QLatin1String("connection to server")) && failed >= 0)
        m = m.mid(failed + 9);
    if (m.startsWith(QLatin1String("FATAL:")))
        m = m.mid(6);
    // The client library's hint on the next line ("Is the server running ...") says no more.
    return m.section(QLatin1Char('\n'), 0, 0).simplified();
}

// Example: host db1, port 5432, service main gives "db1, port 5432 (service main)"; a port of 0 or
// less is left out.
QString where(const ServerAddress &a)
{
    QString text = a.host.isEmpty() ? QStringLiteral("the default host") : a.host;
    if (a.port > 0)
        text += QStringLiteral(", port ") + QString::number(a.port);
    if (!a.service.isEmpty())
        text += QStringLiteral(" (service ") + a.service + QLatin1Char(')');
    return text;
}

QString countText(qint64 n, const QString &one, const QString &many)
{
    // A fixed US English locale groups thousands the same on every PC: 1234567 gives "1,234,567
    // bills", 1 gives "1 bill".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// A UUID in the name keeps each check apart from any other connection of the process. The
// destructor drops its copy of the handle in an inner scope before removeDatabase, which Qt
// expects to be the last user.
class Connection {
public:
    Connection()
        : m_name(QStringLiteral("server-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QString name() const { return m_name; }

private:
    QString m_name;
};

} // namespace

Problem classify(const QString &sqlState, const QString &message)
{
    const QString state = sqlState.trimmed().toUpper();
    // An exact SQLSTATE is trusted before the message; class 08 is a connection exception and
    // 57P03 a server not yet accepting connections.
    if (state == QLatin1String("28P01"))
        return Problem::PasswordRefused;
    if (state == QLatin1String("3D000"))
        return Problem::DatabaseMissing;
    if (state == QLatin1String("28000"))
        return Problem::LoginRefused;
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P03"))
        return Problem::HostNotReached;
    // A failure to connect often carries no SQLSTATE at all (nothing came back from a server):
    // the client library's words tell then.
    if (mentions(message, "password authentication failed"))
        return Problem::PasswordRefused;
    if (mentions(message, "no password supplied") || mentions(message, "password is required"))
        return Problem::PasswordMissing;
    if (mentions(message, "database \"") && mentions(message, "does not exist"))
        return Problem::DatabaseMissing;
    if (mentions(message, "no pg_hba.conf entry")
        || (mentions(message, "role \"") && mentions(message, "does not exist")))
        return Problem::LoginRefused;
    // Checked in order; the first phrase found decides.
    static const char *const unreached[] = {"could not translate host name",
                                            "connection refused",
                                            "timeout expired",
                                            "no route to host",
                                            "network is unreachable",
                                            "could not connect",
                                            "host is down",
                                            "no such file or directory",
                                            "server closed the connection",
                                            "the database system is starting up",
                                            "the database system is shutting down"};
    for (const char *words : unreached) {
        if (mentions(message, words))
            return Problem::HostNotReached;
    }
    // Anything unrecognised still reaches the operator, through failureText's general sentence.
    return Problem::Other;
}

QString failureText(Problem problem, const ServerAddress &address, const QString &message)
{
    const QString detail = essence(message);
    switch (problem) {
    case Problem::HostNotReached:
        return QStringLiteral("Host not reached: no server answered at ") + where(address) + QStringLiteral(" (")
               + detail + QStringLiteral("). Check the host name and port, and that the server is running.");
    case Problem::PasswordRefused:
        return QStringLiteral("Password refused: the server did not accept the password for user ")
               + (address.user.isEmpty() ? QStringLiteral("(default user)") : address.user) + QLatin1Char('.');
    case Problem::PasswordMissing:
        return QStringLiteral("Password needed: the server asks for a password and none is stored for this "
                              "login. Type it in the Password field.");
    case Problem::LoginRefused:
        return QStringLiteral("Login refused: the server does not let this user in from this PC (") + detail
               + QStringLiteral(").");
    case Problem::DatabaseMissing:
        return QStringLiteral("Database missing: the server has no database named ")
               + (address.dbname.isEmpty() ? QStringLiteral("(default)") : address.dbname)
               + QStringLiteral(". Ask the administrator to create it.");
    // These kinds arrive with a finished sentence as their message, so only its first line is
    // shown.
    case Problem::SchemaNewer:
    case Problem::PasswordFileOpen:
    case Problem::NoDriver: return detail;
    case Problem::None:
    case Problem::Other: break;
    }
    // None and Other end here with the trimmed message.
    return QStringLiteral("The connection failed: ") + detail;
}

Outcome test(const ServerAddress &address, const QString &password)
{
    // A refused password file stops the check before any connection is tried.
    if (const QString why = PasswordFile::refusal(); !why.isEmpty())
        return {Problem::PasswordFileOpen, why};
    Connection connection;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection.name());
    // An invalid connection means the QPSQL driver could not be loaded.
    if (!db.isValid())
        return {Problem::NoDriver, QStringLiteral("This copy of the program has no PostgreSQL driver (QPSQL) "
                                                  "installed, so it cannot use a server.")};
    // Empty fields are left unset so the driver's and client library's own defaults apply.
    if (!address.host.isEmpty())
        db.setHostName(address.host);
    if (address.port > 0)
        db.setPort(address.port);
    if (!address.dbname.isEmpty())
        db.setDatabaseName(address.dbname);
    if (!address.user.isEmpty())
        db.setUserName(address.user);
    if (!password.isEmpty())
        db.setPassword(password);
    // The timeout bounds the wait for a host that never answers; read-only by default, so none of
    // the queries below can change the database.
    QStringList options{QStringLiteral("connect_timeout=10"), QStringLiteral("application_name=bresnova-canteen"),
                        QStringLiteral("options='-c client_min_messages=warning -c default_transaction_read_only=on'")};
    if (!address.service.isEmpty())
        options << QStringLiteral("service=") + quoted(address.service);
    // The QPSQL driver takes its options separated by semicolons.
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        const QSqlError e = db.lastError();
        // The server's own text when there is one, else Qt's general error text.
        const QString message = e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText();
        // The native code of a QPSQL error is the SQLSTATE, empty when no server answered.
        const Problem p = classify(e.nativeErrorCode(), message);
        return {p, failureText(p, address, message)};
    }
    const auto failed = [&](const QSqlQuery &q) {
        const QString message =
            q.lastError().databaseText().trimmed().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
        return Outcome{Problem::Other, failureText(Problem::Other, address, message)};
    };
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW server_version")) || !q.next())
        return failed(q);
    // "15.4 (Debian 15.4-1)": the number is what the operator needs.
    const QString version = q.value(0).toString().section(QLatin1Char(' '), 0, 0);
    // to_regclass yields NULL for a missing table instead of failing, so a fresh database reads as
    // two falses.
    if (!q.exec(QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL, to_regclass('invoices') IS NOT NULL"))
        || !q.next())
        return failed(q);
    const bool versioned = q.value(0).toBool();
    const bool hasBills = q.value(1).toBool();
    int schema = 0;
    if (versioned) {
        if (!q.exec(QStringLiteral("SELECT version FROM schema_version")))
            return failed(q);
        // A version table with no row counts as version 0.
        schema = q.next() ? q.value(0).toInt() : 0;
    }
    const QString server = QStringLiteral("Connected: PostgreSQL ") + version;
    // A too-new schema is reported before any table is counted.
    if (schema > Schema::kVersion)
        return {Problem::SchemaNewer, server + QStringLiteral(". ") + Schema::newerText(schema)};
    // Without an invoices table the database is taken as empty, whatever else it holds.
    if (!hasBills)
        return {Problem::None, server
                                   + QStringLiteral(", an empty database: the program sets it up when it "
                                                    "first starts on it")};
    if (!q.exec(QStringLiteral("SELECT count(*) FROM invoices")) || !q.next())
        return failed(q);
    QString text = server + QStringLiteral(", schema version ") + QString::number(schema) + QStringLiteral(", ")
                   + countText(q.value(0).toLongLong(), QStringLiteral("bill"), QStringLiteral("bills"));
    // An older schema is not an error: the count is still shown, with the note that it will be
    // upgraded.
    if (schema < Schema::kVersion)
        text += QStringLiteral(" (the program brings the schema up to date when it first starts on it)");
    return {Problem::None, text};
}

} // namespace ServerCheck
