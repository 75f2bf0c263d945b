#pragma once

#include "paged_rows.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

class BackgroundJob;

// What the invoice report lists: the bills not closed (any status but the exact text "close")
// with a date that is not empty, newest first; with a From or To day set, only those whose day
// lies within the bounds (a date whose day cannot be read is shown only while no bound is set:
// it cannot be placed in a range, but it must not vanish from the report).
//
// The file keeps, per day and per block of 1024 ids, how many bills are listed (invoice_tally).
// A count is a sum over those tally rows; a position is found among the blocks, newest first,
// and read inside its block by id. Twenty years of bills cost a few thousand tally rows to
// count, and the last page is as cheap to read as the first.
//
// Where bills of more than one counter are stored (any bill, listed or not, named by two
// different counters), each row also carries its counter and the export gains a last column
// "Counter"; a single counter's canteen sees the report as it always was.
namespace InvoiceRows {

struct Days {
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// The listed bills at one moment: ids up to the highest saved then, by block.
class Snapshot : public PagedSnapshot {
public:
    struct Block {
        qint64 block;  // ids [block * 1024, block * 1024 + 1023]
        qint64 listed; // listed bills in it
        qint64 before; // listed bills in the newer blocks
    };
    // A run of ids holding about `rows` listed bills at most (a block is never split).
    struct Slice {
        qint64 low;
        qint64 high;
    };

    Snapshot(const Days &days, qint64 maxId, std::vector<Block> blocks, bool severalCounters = false);

    qint64 count() const override { return m_total; }
    // Rows with the columns id, invoice_no, date and total_amount, and counter (null for a bill
    // saved without one) when several counters are stored.
    Records rows(const QSqlDatabase &db, qint64 from, int n) const override;
    // Whether bills of more than one named counter were stored at this moment.
    bool severalCounters() const { return m_severalCounters; }

    qint64 maxId() const { return m_maxId; }
    std::vector<Slice> slices(qint64 rows) const;
    // The listing condition on invoices (aliased `alias`, e.g. "i."), and its values in order.
    QString condition(const QString &alias = QString()) const;
    QVariantList conditionValues() const;

private:
    bool m_bounded;
    qint64 m_low;
    qint64 m_high;
    qint64 m_maxId;
    std::vector<Block> m_blocks;
    qint64 m_total = 0;
    bool m_severalCounters;
};

std::shared_ptr<const PagedSource> source(const Days &days);

// Whether the bills stored on `db` name more than one counter. Two steps down the counter index
// (the first name and the last), whatever the history's size. Throws DbError.
bool severalCounters(const QSqlDatabase &db);
// The two statements it runs (the first name, the last), for a look at their plans.
QStringList counterStatements();

// Writes the bills of `snapshot` to exactly `path` with their lines, read on `db` in slices of a
// few thousand bills, so a sale saved meanwhile never waits long. Refuses before writing anything
// when the rows would not fit in one sheet. Progress and cancel through `job`.
void writeExport(const QSqlDatabase &db, const Snapshot &snapshot, const QString &path, BackgroundJob &job);

} // namespace InvoiceRows
