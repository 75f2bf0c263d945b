#pragma once

#include "core/bill.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <stdexcept>

// Saving a bill: the invoice row, its lines and the stock they take, all or nothing.
namespace InvoiceStore {

// A bill the stock refuses; text() is what the operator is shown after "Failed: ".
class Refused : public std::runtime_error {
public:
    explicit Refused(const QString &message);
    QString text() const { return QString::fromUtf8(what()); }
};

// Runs one transaction: inserts the invoice and each line in bill order, reading each product
// inside the transaction and taking the line's quantity off its stock. Several lines of one
// product are checked against what the earlier lines left. Throws Refused ("Exception: Product
// not found", "Exception: Insufficient stock for <name>") or DbError, and then nothing of the bill
// remains. A line, a total or a stock that would not be a finite number is refused as well.
// Stock is checked and lowered as an exact decimal (Decimal); the total stored is the bill's, the
// exact sum of its lines.
//
// Invoice numbers stay unique: when `invoiceNo` ("INV-" + milliseconds) is already stored, the
// number moves on by one millisecond until it is free, inside the same transaction. On a server,
// where several counters save at once, a unique index backs this up and each product is locked
// while its stock is read and lowered, so the stock a bill is checked against is the last one.
//
// `counter` is the name of the counter that sells the bill, stored with it so that the report
// can tell counters apart; empty stores none (a tool that is no counter).
//
// `key` (DocumentKey::make(), made before the first try and kept through every retry) is stored
// with the bill. When a bill with that key is already stored, nothing is written again and that
// bill is answered, with `earlier` set: a retry after a lost answer never sells twice.
struct Saved {
    qint64 id = 0;
    QString invoiceNo;    // the number actually stored
    QString dateText;     // the moment stored with it
    bool earlier = false; // stored by an earlier try with the same key, not by this one
};
Saved save(const bill::Bill &bill, const QString &invoiceNo, const QString &dateText,
           const QString &counter = QString(), const QString &key = QString());
// The same on another connection that may write (a second counter's, in tests, or the load tool).
Saved save(const QSqlDatabase &db, const bill::Bill &bill, const QString &invoiceNo, const QString &dateText,
           const QString &counter = QString(), const QString &key = QString());

// The bill stored under `key`, read on `db` (with `earlier` set); none when no save with that key
// has committed. Throws DbError.
std::optional<Saved> findByKey(const QSqlDatabase &db, const QString &key);

} // namespace InvoiceStore
