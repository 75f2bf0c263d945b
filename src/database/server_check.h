#pragma once

#include "engine.h"

#include <QString>

// "Test connection" in the settings: a throwaway connection to the server the operator typed,
// and what it found or exactly why it failed, in words the operator can act on.
namespace ServerCheck {

enum class Problem {
    None,
    HostNotReached,   // no server answered at that host and port (refused, timed out, unknown name)
    PasswordRefused,  // the server turned the password down
    PasswordMissing,  // the server wants a password and none was given or stored
    LoginRefused,     // the server does not let this user in from here
    DatabaseMissing,  // no database of that name on the server
    SchemaNewer,      // made by a newer version of the program
    PasswordFileOpen, // the password file can be read by others, so it is not used
    NoDriver,         // this copy of the program has no PostgreSQL driver
    Other,
};

// What a failed connection means, from the server's SQLSTATE (when the failure carries one) and
// otherwise the client library's message.
Problem classify(const QString &sqlState, const QString &message);

struct Outcome {
    Problem problem = Problem::Other;
    QString text; // what the operator is told, success or failure
    bool ok() const { return problem == Problem::None; }
};

// The operator's text for a failed connection to `address`.
QString failureText(Problem problem, const ServerAddress &address, const QString &message);

// Opens a connection of its own to `address` on the calling thread (a worker: it may wait up to
// the connect timeout), with `password` for this one connection when not empty (else the
// password file), reads the server's version, the schema version and the number of bills, and
// closes it again. The password is neither kept nor written anywhere.
Outcome test(const ServerAddress &address, const QString &password);

} // namespace ServerCheck
