#pragma once

#include "core/purchase_report.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <stdexcept>

// Purchases: storing one as a single document, and reading all of them for the report.
namespace PurchaseStore {

// One line as the purchase screen collects it.
struct Line {
    qint64 materialId = 0;
    QString material; // the name, for the screen
    QString unit;
    double qty = 0;
};

// A purchase the stock refuses; text() is what the operator is shown after "Failed: ".
class Refused : public std::runtime_error {
public:
    explicit Refused(const QString &message);
    QString text() const { return QString::fromUtf8(what()); }
};

// Runs one transaction on the shared connection: the purchase row, then for each line in order
// its line row and its material's stock raised by the line's quantity. The raise adds, as exact
// decimals, to the stock read at that moment inside the transaction, so a later line of the same
// material adds to what the earlier one left and a change made since the screen loaded is kept;
// a stock without a figure counts as 0. A stock that would no longer be a finite number refuses
// the purchase (Refused); a database failure throws DbError; either way nothing of the purchase
// remains. Returns the new purchase's id. `key` (see DocumentKey) is stored with it; a purchase
// already stored under that key is not stored again: DocumentKey::AlreadySaved is thrown instead.
qint64 save(const QString &supplier, const QString &contact, const QString &date, const QList<Line> &lines,
            const QString &key = QString());

// Every purchase (newest first) with its lines (in id order) and their materials' current names,
// read on `db` in two statements whatever the number of purchases. Throws DbError.
purchasereport::Report loadReport(const QSqlDatabase &db);

} // namespace PurchaseStore
