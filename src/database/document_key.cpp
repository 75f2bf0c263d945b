/*
 * Gives each document a random key and uses the saved_documents table to tell whether a save with
 * that key has committed. The order inside a save's transaction is: refuseIfSaved before any rows
 * are written, then claimOrRefuse once they are written. Both turn a key that is already stored
 * into AlreadySaved, so the caller rolls back. Held::askAfterLoss runs find on the window's
 * connection when a save lost its answer.
 */
#include "document_key.h"

#include "core/clock.h"
#include "core/dates.h"
#include "db_helper.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace DocumentKey {

QString make()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<Found> find(const QSqlDatabase &db, const QString &key)
{
    // An empty key cannot name a stored document, so no statement is run for it.
    if (key.isEmpty())
        return std::nullopt;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT kind, doc_id FROM saved_documents WHERE doc_key = ?")))
        throw DbError(query.lastError());
    query.bindValue(0, key);
    if (!query.exec())
        throw DbError(query.lastError());
    // next() also answers false when reading fails, so lastError tells a failed read apart from a
    // key that was never stored.
    if (!query.next()) {
        if (query.lastError().isValid())
            throw DbError(query.lastError());
        return std::nullopt;
    }
    return Found{query.value(0).toString(), query.value(1).toLongLong()};
}

QString afterLossText(const QString &what, bool saved)
{
    return saved
               ? QStringLiteral("The server is back: the %1 was saved before the connection broke.").arg(what)
               : QStringLiteral("The server is back: the %1 was not saved. It is still here; save it again.").arg(what);
}

QString savedBeforeText(const QString &what)
{
    return QStringLiteral("This %1 was already saved; it is not saved again.").arg(what);
}

void refuseIfSaved(const QSqlDatabase &db, const QString &key)
{
    if (std::optional<Found> found = find(db, key))
        throw AlreadySaved(*found);
}

bool claim(const QSqlDatabase &db, const QString &key, const char *kind, qint64 docId)
{
    if (key.isEmpty())
        return true;
    QSqlQuery query(db);
    // On a server a second try that meets this one waits for it here, then stores nothing.
    if (!query.prepare(
            QStringLiteral("INSERT INTO saved_documents (doc_key, kind, doc_id, saved_at) VALUES (?, ?, ?, ?)")
            + DBHelper::engine()->unlessTaken(QStringLiteral("doc_key"))))
        throw DbError(query.lastError());
    query.bindValue(0, key);
    query.bindValue(1, QString::fromLatin1(kind));
    query.bindValue(2, docId);
    query.bindValue(3, dates::formatIsoLocal(Clock::now()));
    if (!query.exec())
        throw DbError(query.lastError());
    // Where the engine's suffix skips a taken key, the insert succeeds but stores no row, so a
    // count other than one means another try owns the key.
    return query.numRowsAffected() == 1;
}

void claimOrRefuse(const QSqlDatabase &db, const QString &key, const char *kind, qint64 docId)
{
    if (claim(db, key, kind, docId))
        return;
    const std::optional<Found> found = find(db, key);
    // If find still sees no row for the key, the refusal carries this save's own kind with a
    // document id of 0.
    throw AlreadySaved(found ? *found : Found{QString::fromLatin1(kind), 0});
}

std::optional<bool> Held::askAfterLoss()
{
    if (!m_unsure)
        return std::nullopt;
    std::optional<Found> found;
    try {
        found = find(DBHelper::database(), m_key);
    } catch (const DbError &) {
        return std::nullopt;
    }
    m_unsure = false;
    return found.has_value();
}

} // namespace DocumentKey
