#pragma once

#include <QByteArrayView>
#include <QSqlQuery>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Reads the rows of one statement straight from SQLite on the shared connection, without a
// QVariant per value: for lists of hundreds of thousands of rows, where that cost would be
// most of the time. Budget it serves: the invoice report opens five years of invoices (about a
// million rows) in under 1.5 s and within 3x a bare QSqlQuery scan of the same rows, holding
// nothing per row beyond what the caller keeps; bench/bench_invoice_report.cpp measures both. Positional "?" parameters as everywhere; throws DbError on failure.
// The direct path is used only where Qt's SQLite driver runs on the very library this program
// links (Debian's Qt does); anywhere else, e.g. a Qt that carries its own SQLite copy, the same
// interface reads through QSqlQuery, since one connection must never be driven by two copies.
class RowCursor {
public:
    RowCursor(const QString &sql, const QVariantList &params = {});
    // The same on another connection, e.g. a worker thread's own (see WorkerConnection).
    RowCursor(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
    ~RowCursor();
    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;

    // Moves to the next row; false after the last one.
    bool next();

    int columnCount() const;
    int columnIndex(const QString &name) const; // -1 when the statement has no such column
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const; // NULL reads as 0
    // Valid until the next call of next(); null for a NULL value.
    QStringView text(int column) const;
    // The value as SQLite holds it (UTF-8), with no conversion; valid until next().
    QByteArrayView utf8(int column) const;
    // The value with its stored kind: qlonglong, double, QString, or null.
    QVariant value(int column) const;

    // True when rows are read straight from SQLite (for the benchmarks' report).
    static bool direct();
    // The connection's SQLite handle when rows are read directly, else null (then another
    // SQLite copy owns it and this program must not call into it).
    static sqlite3 *directHandle(const QSqlDatabase &db);
    // Tests read through QSqlQuery as a Qt with its own SQLite copy would.
    static void forcePortableForTesting(bool portable);

private:
    void open(const QSqlDatabase &db, const QString &sql, const QVariantList &params);

    sqlite3_stmt *m_stmt = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    mutable std::vector<QString> m_texts;
    mutable std::vector<QByteArray> m_bytes;
};
