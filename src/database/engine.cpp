#include "engine.h"

#include "db_error.h"

#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

std::optional<ServerAddress> ServerAddress::fromUrl(const QString &text, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<ServerAddress> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // In strict mode, malformed text makes the URL invalid instead of being quietly repaired.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")))
        return refuse(QStringLiteral("A server is named as postgresql://user@host:port/dbname"));
    // A password on the command line is seen by everyone who lists the running programs.
    if (!url.password().isEmpty())
        return refuse(QStringLiteral("The address may not carry a password: keep it in the password file "
                                     "(~/.pgpass, readable by you only)"));
    ServerAddress a;
    a.host = url.host();
    // Without a port the field keeps -1, which describe() leaves out because it only prints ports
    // above zero.
    a.port = url.port(-1);
    a.user = url.userName();
    a.dbname = url.path();
    // A path of "/canteen" gives the name "canteen", while "/a/b" leaves "a/b" and is refused.
    if (a.dbname.startsWith(QLatin1Char('/')))
        a.dbname.remove(0, 1);
    if (a.dbname.contains(QLatin1Char('/')))
        return refuse(QStringLiteral("The database name in the address may not contain \"/\""));
    const QUrlQuery query(url);
    // Items are applied in order, so a repeated key keeps its last value. A port that is not a
    // number becomes 0 through toInt, and describe() omits it.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("service"))
            a.service = value;
        else if (key == QLatin1String("host"))
            a.host = value;
        else if (key == QLatin1String("port"))
            a.port = value.toInt();
        else if (key == QLatin1String("dbname"))
            a.dbname = value;
        else if (key == QLatin1String("user"))
            a.user = value;
        else if (key == QLatin1String("password"))
            return refuse(QStringLiteral("The address may not carry a password: keep it in the password file "
                                         "(~/.pgpass, readable by you only)"));
        else
            return refuse(QStringLiteral("The address has a setting this program does not know: ") + key);
    }
    return a;
}

QString ServerAddress::describe() const
{
    QString where;
    if (!user.isEmpty())
        where += user + QLatin1Char('@');
    where += host.isEmpty() ? QStringLiteral("(default host)") : host;
    if (port > 0)
        where += QLatin1Char(':') + QString::number(port);
    if (!dbname.isEmpty())
        where += QLatin1Char('/') + dbname;
    if (!service.isEmpty())
        where += QStringLiteral(" (service ") + service + QLatin1Char(')');
    return where;
}

namespace Engines {

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    // A failed statement's error is carried out in the DbError.
    if (!q.exec(sql))
        throw DbError(q.lastError());
}

} // namespace Engines
