#pragma once

#include <QSqlDatabase>
#include <QString>
#include <exception>
#include <optional>

// A document's own key, made on the counter before its first save and stored with it in the
// same transaction (table saved_documents, whose key column is unique). A save whose answer was
// lost on the way can then be asked about by its key once the server is back, and a second try
// with the same key never stores the document twice, even when two tries meet on the server.
namespace DocumentKey {

// The kinds of document, as stored.
inline constexpr const char *kBill = "bill";
inline constexpr const char *kProduction = "production";
inline constexpr const char *kPurchase = "purchase";
inline constexpr const char *kIssue = "issue";

// A new key (a random UUID, without braces).
QString make();

struct Found {
    QString kind;
    qint64 docId = 0; // the invoice's or purchase's id; the first row's for the others
};

// The document saved under `key`, read on `db`; none when no save with that key has committed.
// Throws DbError.
std::optional<Found> find(const QSqlDatabase &db, const QString &key);

// Inside a document's transaction on `db`, after its rows are written: stores `key`. False when a
// save with the same key committed first (the caller then rolls back and keeps that one). An
// empty key stores nothing and answers true. Throws DbError.
bool claim(const QSqlDatabase &db, const QString &key, const char *kind, qint64 docId);

// Thrown by a save that finds its key already stored: that document is saved and nothing was
// written again.
class AlreadySaved : public std::exception {
public:
    explicit AlreadySaved(Found found)
        : m_found(std::move(found))
    {
    }
    const char *what() const noexcept override { return "This document was saved before"; }
    const Found &found() const { return m_found; }

private:
    Found m_found;
};

// Throws AlreadySaved when `key` is stored on `db` (called first inside a save's transaction).
void refuseIfSaved(const QSqlDatabase &db, const QString &key);
// claim(), throwing AlreadySaved when another try with the key committed first.
void claimOrRefuse(const QSqlDatabase &db, const QString &key, const char *kind, qint64 docId);

// What the operator is told about a document (`what`: "purchase", "production entry", ...) once
// the server is back after its save lost the answer, and when a save finds it stored before.
QString afterLossText(const QString &what, bool saved);
QString savedBeforeText(const QString &what);

// A screen's hold on the key of the document it shows: made with the document's first save
// try, kept through every retry until the document is saved or cleared.
class Held {
public:
    const QString &key()
    {
        if (m_key.isEmpty())
            m_key = make();
        return m_key;
    }
    // The key made so far (empty before the first try).
    const QString &current() const { return m_key; }
    // Whether a save with this key lost its answer and the server has not been asked yet.
    bool unsure() const { return m_unsure; }
    void setUnsure(bool unsure) { m_unsure = unsure && !m_key.isEmpty(); }
    // Once the server is back after a save lost its answer: asks it about the key on the window's
    // connection. Whether that save was stored, or none when nothing was unsure or the answer is
    // still unknown (the next save then asks by the same key first).
    std::optional<bool> askAfterLoss();
    // The document was saved or cleared: the next one has a new key.
    void forget()
    {
        m_key.clear();
        m_unsure = false;
    }

private:
    QString m_key;
    bool m_unsure = false;
};

} // namespace DocumentKey
