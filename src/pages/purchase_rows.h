#pragma once

#include "core/purchase_report.h"
#include "paged_rows.h"

#include <QDate>
#include <QString>
#include <optional>

class BackgroundJob;

// What the purchase report lists: every purchase, newest first, while no day is set; otherwise
// those with a date that is not empty whose day lies within the set bounds (a date that does not
// read as a day is passed over). Purchases are few (about a hundred thousand after twenty years):
// a count and LIMIT/OFFSET over ids, with the indexed day for the bounds, are enough.
namespace PurchaseRows {

struct Days {
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// The listed purchases at one moment: ids up to the highest saved then.
class Snapshot : public PagedSnapshot {
public:
    Snapshot(const Days &days, qint64 maxId, qint64 count);

    qint64 count() const override { return m_count; }
    // Rows with the columns id, supplier_name, contact_no and date.
    Records rows(const QSqlDatabase &db, qint64 from, int n) const override;

    qint64 maxId() const { return m_maxId; }
    // Rows [from, from + n) of those listed with ids up to `maxId` (an export's next slice).
    Records rowsUpTo(const QSqlDatabase &db, qint64 maxId, qint64 from, int n) const;
    // The listing condition on purchases (aliased `alias`, e.g. "p."), and its values in order
    // (for ids up to `maxId`, or the snapshot's own).
    QString condition(const QString &alias = QString()) const;
    QVariantList conditionValues() const;
    QVariantList conditionValues(qint64 maxId) const;

private:
    bool m_bounded;
    qint64 m_low;
    qint64 m_high;
    qint64 m_maxId;
    qint64 m_count;
};

std::shared_ptr<const PagedSource> source(const Days &days);

// A listed row as the card shows it.
purchasereport::Purchase purchaseOf(const Record &row);
// One purchase's lines in line order, each with its material's current name; on the window
// thread's connection when the card opens. Throws DbError.
std::vector<purchasereport::Line> linesOf(qint64 purchaseId);

// Writes the purchases of `snapshot` to exactly `path` with their lines, read on `db` in slices.
// Refuses before writing anything when the rows would not fit in one sheet. Progress and cancel
// through `job`.
void writeExport(const QSqlDatabase &db, const Snapshot &snapshot, const QString &path, BackgroundJob &job);

} // namespace PurchaseRows
