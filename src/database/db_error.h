#pragma once

#include <QString>
#include <stdexcept>

class QSqlError;

// A database failure, in words the operator can act on where the cause is one they can do
// something about (an unreadable file, a lock held by another program, a full disk), else the
// database layer's own description.
class DbError : public std::runtime_error {
public:
    enum class Kind { Other, Unreadable, Busy, DiskFull };

    explicit DbError(const QString &message, Kind kind = Kind::Other);
    explicit DbError(const QSqlError &error);
    // From an SQLite result code and its message, for calls made on SQLite directly.
    static DbError fromSqlite(int code, const QString &message);

    QString text() const { return QString::fromUtf8(what()); }
    Kind kind() const { return m_kind; }
    // The file exists but is not a database or is damaged: a backup may help.
    bool unreadable() const { return m_kind == Kind::Unreadable; }

private:
    Kind m_kind = Kind::Other;
};
