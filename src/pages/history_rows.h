#pragma once

#include "paged_rows.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class BackgroundJob;

// The two histories that only grow (production entries, ingredient issues), read page by page.
// Each is a plain listing in the order of an indexed text, with ties broken by the index itself;
// a page far down is read from the other end, so no page steps over more than half the list.
namespace HistoryRows {

// The listing at one moment: rows with ids up to the highest saved then.
class Snapshot : public PagedSnapshot {
public:
    struct Statement {
        QString select;  // "SELECT ... FROM ... WHERE <condition>" without order
        QStringList order; // the order's columns, each with its direction ("ph.date DESC")
        QVariantList params;
        // How the rows are counted, when something cheaper than counting the select will do.
        QString count;
        QVariantList countParams;
    };
    Snapshot(Statement statement, qint64 count);

    qint64 count() const override { return m_count; }
    Records rows(const QSqlDatabase &db, qint64 from, int n) const override;
    // Every listed row in list order, one statement streamed, for an export.
    void each(const QSqlDatabase &db, const std::function<void(const Record &)> &row) const;

private:
    Records read(const QSqlDatabase &db, bool reversed, qint64 offset, int n) const;
    Statement m_statement;
    qint64 m_count;
};

// Production entries joined with their products (an entry of a deleted product is not listed),
// newest first; with a range, from the start day's midnight to the midnight after the end day.
// Rows: id, qty_added, date, product_name.
std::shared_ptr<const PagedSource> production(const std::optional<std::pair<QDate, QDate>> &range);

// Every ingredient issue by its date text descending ("31/01/2025" before "01/02/2025").
// Rows: date, item_name, qty, unit.
std::shared_ptr<const PagedSource> ingredients();

} // namespace HistoryRows
