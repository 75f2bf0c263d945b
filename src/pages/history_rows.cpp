#include "history_rows.h"

#include "core/upload_history.h"
#include "database/row_cursor.h"

#include <algorithm>

namespace HistoryRows {

namespace {

Record recordOf(const RowCursor &rows)
{
    Record row;
    for (int c = 0; c < rows.columnCount(); ++c)
        row.insert(rows.columnName(c), rows.value(c));
    return row;
}

QString orderBy(const QStringList &order, bool reversed)
{
    QStringList terms;
    for (const QString &term : order) {
        if (!reversed)
            terms << term;
        else if (term.endsWith(QLatin1String(" DESC")))
            terms << term.chopped(5) + QStringLiteral(" ASC");
        else
            terms << term.chopped(4) + QStringLiteral(" DESC");
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// Counts the rows of `statement` (its select turned into a count) and keeps both.
class Source : public PagedSource {
public:
    using Make = std::function<Snapshot::Statement(qint64 maxId)>;
    Source(QString table, Make make)
        : m_table(std::move(table))
        , m_make(std::move(make))
    {
    }

    std::shared_ptr<const PagedSnapshot> open(const QSqlDatabase &db) const override
    {
        // The highest id and the count of one moment: an entry saved meanwhile is in neither.
        ReadMoment moment(db);
        const qint64 maxId = highestId(db, m_table);
        Snapshot::Statement statement = m_make(maxId);
        const qsizetype from = statement.select.indexOf(QLatin1String(" FROM "));
        const bool own = !statement.count.isEmpty();
        RowCursor rows(db, own ? statement.count : QStringLiteral("SELECT count(*)") + statement.select.mid(from),
                       own ? statement.countParams : statement.params);
        const qint64 count = rows.next() ? rows.integer(0) : 0;
        return std::make_shared<const Snapshot>(std::move(statement), count);
    }

private:
    QString m_table;
    Make m_make;
};

} // namespace

Snapshot::Snapshot(Statement statement, qint64 count)
    : m_statement(std::move(statement))
    , m_count(count)
{
}

Records Snapshot::read(const QSqlDatabase &db, bool reversed, qint64 offset, int n) const
{
    Records out;
    RowCursor rows(db, m_statement.select + orderBy(m_statement.order, reversed) + QStringLiteral(" LIMIT ? OFFSET ?"),
                   m_statement.params + QVariantList{qint64(n), offset});
    while (rows.next())
        out.append(recordOf(rows));
    return out;
}

Records Snapshot::rows(const QSqlDatabase &db, qint64 from, int n) const
{
    if (from < 0 || n <= 0 || from >= m_count)
        return {};
    const qint64 last = std::min(m_count, from + n); // one past
    // In the far half the list is read backwards: the offset then counts from the end.
    if (from > m_count - last) {
        Records out = read(db, true, m_count - last, int(last - from));
        std::reverse(out.begin(), out.end());
        return out;
    }
    return read(db, false, from, int(last - from));
}

void Snapshot::each(const QSqlDatabase &db, const std::function<void(const Record &)> &row) const
{
    RowCursor rows(db, m_statement.select + orderBy(m_statement.order, false) + QStringLiteral(" LIMIT ?"),
                   m_statement.params + QVariantList{m_count});
    while (rows.next())
        row(recordOf(rows));
}

std::shared_ptr<const PagedSource> production(const std::optional<std::pair<QDate, QDate>> &range)
{
    return std::make_shared<const Source>(QStringLiteral("product_history"), [range](qint64 maxId) {
        const uploadhistory::Statement listing = uploadhistory::historyStatement(range);
        // The listing itself, bounded to the moment; "+" keeps the id from choosing the index, so
        // that the rows are stepped in their order through (date, product_id) and never sorted.
        QString select = listing.sql.section(QStringLiteral("\nORDER BY"), 0, 0);
        select.replace(QLatin1Char('\n'), QLatin1Char(' '));
        select += select.contains(QLatin1String(" WHERE ")) ? QStringLiteral(" AND +ph.id <= ?")
                                                            : QStringLiteral(" WHERE +ph.id <= ?");
        Snapshot::Statement statement{select,
                                      {QStringLiteral("ph.date DESC"), QStringLiteral("ph.product_id DESC"),
                                       QStringLiteral("ph.id DESC")},
                                      listing.params + QVariantList{maxId},
                                      {},
                                      {}};
        // The whole history is counted by product, kept by the file, rather than entry by entry; in
        // the same moment, every entry's id is up to maxId.
        if (!range)
            statement.count = QStringLiteral("SELECT coalesce(sum(t.entries), 0) FROM production_tally t"
                                             " JOIN products p ON p.id = t.product_id");
        return statement;
    });
}

std::shared_ptr<const PagedSource> ingredients()
{
    return std::make_shared<const Source>(QStringLiteral("ingredients"), [](qint64 maxId) {
        return Snapshot::Statement{
            QStringLiteral("SELECT date, item_name, qty, unit FROM ingredients WHERE +id <= ?"),
            {QStringLiteral("date DESC"), QStringLiteral("id DESC")},
            {maxId},
            {},
            {}};
    });
}

} // namespace HistoryRows
