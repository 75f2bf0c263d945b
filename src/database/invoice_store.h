#pragma once

#include "core/bill.h"

#include <QSqlDatabase>
#include <QString>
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
struct Saved {
    qint64 id = 0;
    QString invoiceNo; // the number actually stored
};
Saved save(const bill::Bill &bill, const QString &invoiceNo, const QString &dateText,
           const QString &counter = QString());
// The same on another connection that may write (a second counter's, in tests).
Saved save(const QSqlDatabase &db, const bill::Bill &bill, const QString &invoiceNo, const QString &dateText,
           const QString &counter = QString());

} // namespace InvoiceStore
