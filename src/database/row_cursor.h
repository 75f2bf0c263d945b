#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>

struct sqlite3_stmt;

// Reads the rows of one statement straight from SQLite on the shared connection, without a
// QVariant per value: for lists of hundreds of thousands of rows, where that cost would be
// most of the time. Positional "?" parameters as everywhere; throws DbError on failure.
class RowCursor {
public:
    RowCursor(const QString &sql, const QVariantList &params = {});
    ~RowCursor();
    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;

    // Moves to the next row; false after the last one.
    bool next();

    int columnCount() const;
    int columnIndex(const QString &name) const; // -1 when the statement has no such column
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const; // NULL reads as 0
    // Valid until the next call of next(); null for a NULL value.
    QStringView text(int column) const;
    // The value as SQLite holds it (UTF-8), with no conversion; valid until next().
    QByteArrayView utf8(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
};
