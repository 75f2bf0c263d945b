#pragma once

#include <QString>
#include <QStringList>

// The user's own password file, read by the PostgreSQL client library for every connection to a
// server: one line per login, host:port:database:user:password, with ":" and "\" escaped by a
// backslash and a lone "*" matching anything. The program keeps a server password here and
// nowhere else, so it never sits in the settings file.
namespace PasswordFile {

// Where the client library looks: PGPASSFILE, else ~/.pgpass (%APPDATA%\postgresql\pgpass.conf
// on Windows).
QString path();

// Why the file is not used: empty when it is missing or its owner's alone; else that others can
// read it (the client library then ignores it, and its passwords are no longer secret).
QString refusal();

// Which login a line is for. An empty field stands for whatever the connection ends up using
// (the PG* environment or the client library's default) and is written as "*".
struct Login {
    QString host;
    QString port;
    QString dbname;
    QString user;
};

// One field as the file holds it: ":" and "\" escaped, a value that is just "*" escaped too so
// that it does not match everything.
QString escaped(const QString &field);
// The whole line for `login` and `password`.
QString lineFor(const Login &login, const QString &password);

// `lines` with the one line for `login` put in: an existing line for exactly that login is
// replaced (further copies of it dropped), and the line stands before any other that the client
// library could take for the same connection, so that it is the one used.
QStringList withLogin(const QStringList &lines, const Login &login, const QString &password);

// Writes `password` for `login` into the file, made private (0600) from its first byte and
// replaced whole in one rename. Empty on success; else why nothing was written, and the file is
// as it was. A file others can read is refused, not quietly narrowed: its passwords have been
// open to them already and must be changed.
QString store(const Login &login, const QString &password);

} // namespace PasswordFile
