#pragma once

#include <QString>
#include <stdexcept>

class QSqlError;

// A database failure, in words the operator can act on where the cause is one they can do
// something about (an unreadable file, a lock held by another program, a full disk), else the
// database layer's own description.
class DbError : public std::runtime_error {
public:
    enum class Kind { Other, Unreadable, Busy, DiskFull, Unreachable };

    // Said while the server cannot be reached, and for every save refused meanwhile.
    static const QString unreachableText;

    explicit DbError(const QString &message, Kind kind = Kind::Other);
    explicit DbError(const QSqlError &error);
    // From an SQLite result code and its message, for calls made on SQLite directly.
    static DbError fromSqlite(int code, const QString &message);

    QString text() const { return QString::fromUtf8(what()); }
    Kind kind() const { return m_kind; }
    // The file exists but is not a database or is damaged: a backup may help.
    bool unreadable() const { return m_kind == Kind::Unreadable; }
    // The server went away or the connection to it broke: a statement under way may or may not
    // have reached it, and nothing can be asked until the program has connected again. Apart
    // from a refusal, which the server answered.
    bool connectionLost() const { return m_kind == Kind::Unreachable; }
    // The same error, said as the server being away (its message is unreachableText).
    static DbError unreachable();

private:
    Kind m_kind = Kind::Other;
};
