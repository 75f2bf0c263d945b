/*
 * Builds the paged source behind the invoice report and streams its export to a workbook.
 * Source::open reads the highest invoice id and the per-block tally sums in one ReadMoment, and
 * turns them into a Snapshot whose blocks run newest first, each carrying how many listed bills
 * lie in the newer blocks. Snapshot::rows finds a position among those blocks by binary search,
 * then reads block after block by id with LIMIT and OFFSET. writeExport groups blocks into id
 * slices, counts the rows every slice will write, refuses an export that is too large before
 * writing, then reads each slice's bills and lines and writes one row per line.
 */
#include "invoice_rows.h"

#include "core/invoice_report.h"
#include "database/background.h"
#include "database/day_columns.h"
#include "database/row_cursor.h"
#include "export/workbook_stream.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace InvoiceRows {

namespace {

using DayColumns::kLastDay;

using DayColumns::kBlockSize;

// Bills per statement while exporting: each statement holds its read only briefly.
constexpr qint64 kExportSlice = 2048;

// Keeps only the day filter; each open call builds a fresh snapshot from it.
class Source : public PagedSource {
public:
    explicit Source(const Days &days)
        : m_days(days)
    {
    }

    std::shared_ptr<const PagedSnapshot> open(const QSqlDatabase &db) const override
    {
        // The highest id and the tally of one moment: a bill saved meanwhile is in neither.
        ReadMoment moment(db);
        const qint64 maxId = highestId(db, QStringLiteral("invoices"));
        // An unset From becomes day 0 and an unset To becomes kLastDay, the same values the
        // Snapshot constructor derives, so the tally and the row condition filter alike.
        const bool bounded = m_days.from || m_days.to;
        QString sql = QStringLiteral("SELECT block, sum(shown) FROM invoice_tally");
        QVariantList values;
        if (bounded) {
            // Real days are positive; the tally's -1 (no readable day) falls outside every bound.
            sql += QStringLiteral(" WHERE day BETWEEN ? AND ?");
            values = {m_days.from ? m_days.from->toJulianDay() : qint64(0),
                      m_days.to ? m_days.to->toJulianDay() : kLastDay};
        }
        // HAVING drops blocks with nothing listed; descending block order puts the newest ids
        // first, matching the id DESC that rows reads in.
        sql += QStringLiteral(" GROUP BY block HAVING sum(shown) > 0 ORDER BY block DESC");
        std::vector<Snapshot::Block> blocks;
        RowCursor rows(db, sql, values);
        // Running count of the bills in the newer blocks: listed counts 5, 3 and 7 give the blocks
        // before values 0, 5 and 8.
        qint64 before = 0;
        while (rows.next()) {
            const qint64 listed = rows.integer(1);
            blocks.push_back({rows.integer(0), listed, before});
            before += listed;
        }
        return std::make_shared<const Snapshot>(m_days, maxId, std::move(blocks), severalCounters(db));
    }

private:
    Days m_days;
};

} // namespace

Snapshot::Snapshot(const Days &days, qint64 maxId, std::vector<Block> blocks, bool severalCounters)
    : m_bounded(days.from || days.to)
    , m_low(days.from ? days.from->toJulianDay() : 0)
    , m_high(days.to ? days.to->toJulianDay() : kLastDay)
    , m_maxId(maxId)
    , m_blocks(std::move(blocks))
    , m_severalCounters(severalCounters)
{
    // The total is the last block's before plus its listed, 8 + 7 = 15 in that example; with no
    // blocks it stays 0.
    if (!m_blocks.empty())
        m_total = m_blocks.back().before + m_blocks.back().listed;
}

// The text's two placeholders, present only while bounded, take conditionValues in order, so the
// two must change together.
QString Snapshot::condition(const QString &alias) const
{
    // `+day`: the rows are found by id; the day index would visit every bill of the range.
    QString sql = alias + QStringLiteral("status IS DISTINCT FROM 'close' AND ") + alias + QStringLiteral("date <> ''");
    if (m_bounded)
        sql += QStringLiteral(" AND +") + alias + QStringLiteral("day BETWEEN ? AND ?");
    return sql;
}

QVariantList Snapshot::conditionValues() const
{
    if (!m_bounded)
        return {};
    return {m_low, m_high};
}

Records Snapshot::rows(const QSqlDatabase &db, qint64 from, int n) const
{
    Records out;
    // A position past the end, or a request for no rows, reads nothing; a nonzero total also
    // guarantees that blocks exist for the search below.
    if (from < 0 || n <= 0 || from >= m_total)
        return out;
    // The newest block whose listed bills reach past `from`.
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), from,
                               [](qint64 position, const Block &b) { return position < b.before; });
    // The first block's before is 0 and from is at least 0, so upper_bound never returns begin and
    // stepping back is valid. With before 0, 5 and 8 and from 6, it returns the third block, the
    // step lands on the second, and skip is 1.
    --it;
    qint64 skip = from - it->before;
    const QString sql = QStringLiteral("SELECT id, invoice_no, date, total_amount")
                        + (m_severalCounters ? QStringLiteral(", counter") : QString())
                        + QStringLiteral(" FROM invoices WHERE id BETWEEN ? AND ? AND ") + condition()
                        + QStringLiteral(" ORDER BY id DESC LIMIT ? OFFSET ?");
    // Only the first block read skips rows; each further block starts at offset 0. LIMIT asks only
    // for the rows still missing.
    for (; it != m_blocks.end() && out.size() < n; ++it, skip = 0) {
        const qint64 low = it->block * kBlockSize;
        // Capping at the snapshot's highest id keeps bills saved after the snapshot out of its
        // pages.
        const qint64 high = std::min(low + kBlockSize - 1, m_maxId);
        QVariantList values = {low, high};
        values += conditionValues();
        // Bound in placeholder order: the id range, the day bounds if any, then LIMIT and OFFSET.
        values += QVariantList{qint64(n - out.size()), skip};
        RowCursor rows(db, sql, values);
        while (rows.next()) {
            Record row;
            row.insert(QStringLiteral("id"), rows.integer(0));
            // Texts as stored, a missing one kept apart; the total as the list always read it.
            row.insert(QStringLiteral("invoice_no"), rows.value(1));
            row.insert(QStringLiteral("date"), rows.value(2));
            row.insert(QStringLiteral("total_amount"), rows.real(3));
            if (m_severalCounters)
                row.insert(QStringLiteral("counter"), rows.value(4));
            out.append(std::move(row));
        }
    }
    return out;
}

// Blocks are walked newest first. A block that would push the current slice past rows starts a new
// slice; otherwise it lowers the current slice's low id. With rows 2048 and listed counts 1500,
// 400 and 300, the first two share a slice (1900) and the third starts another. A block holding
// more than rows still forms one slice.
std::vector<Snapshot::Slice> Snapshot::slices(qint64 rows) const
{
    std::vector<Slice> out;
    qint64 inSlice = 0;
    for (const Block &b : m_blocks) {
        const qint64 low = b.block * kBlockSize;
        const qint64 high = std::min(low + kBlockSize - 1, m_maxId);
        if (out.empty() || inSlice + b.listed > rows) {
            out.push_back({low, high});
            inSlice = 0;
        } else {
            out.back().low = low;
        }
        inSlice += b.listed;
    }
    return out;
}

QStringList counterStatements()
{
    // `> ''` leaves out the bills without a name (null or empty) and lets the partial index
    // serve both ends.
    const QString sql = QStringLiteral("SELECT counter FROM invoices WHERE counter > '' ORDER BY counter %1 LIMIT 1");
    return {sql.arg(QStringLiteral("ASC")), sql.arg(QStringLiteral("DESC"))};
}

bool severalCounters(const QSqlDatabase &db)
{
    const QStringList statements = counterStatements();
    const auto edge = [&db](const QString &sql) {
        RowCursor rows(db, sql);
        return rows.next() ? std::optional<QString>(rows.text(0).toString()) : std::nullopt;
    };
    const std::optional<QString> first = edge(statements[0]);
    // With no named bill the first edge is empty and the answer is false. When only one name
    // exists, both edges match and the answer is also false.
    return first && edge(statements[1]) != first;
}

std::shared_ptr<const PagedSource> source(const Days &days)
{
    return std::make_shared<const Source>(days);
}

void writeExport(const QSqlDatabase &db, const Snapshot &snapshot, const QString &path, BackgroundJob &job)
{
    job.checkCancelled();
    // Every bill takes a row at least: a list longer than a sheet is refused at once.
    if (snapshot.count() + 1 > WorkbookStream::rowLimit())
        throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
    const std::vector<Snapshot::Slice> slices = snapshot.slices(kExportSlice);
    const QVariantList filter = snapshot.conditionValues();

    // Rows to write, counted first: an export that cannot fit in a sheet is refused before
    // anything is written. A bill without lines still takes one row.
    qint64 total = 1;
    {
        // The LEFT JOIN counts a bill without lines as one row and a bill with lines once per
        // line, exactly what the writing loop emits.
        const QString sql = QStringLiteral("SELECT count(*) FROM invoices i"
                                           " LEFT JOIN invoice_items it ON it.invoice_id = i.id"
                                           " WHERE i.id BETWEEN ? AND ? AND ")
                            + snapshot.condition(QStringLiteral("i."));
        for (const Snapshot::Slice &slice : slices) {
            RowCursor rows(db, sql, QVariantList{slice.low, slice.high} + filter);
            if (rows.next())
                total += rows.integer(0);
            job.checkCancelled();
            // Once over the limit, the rest of the slices cannot bring the total back under it.
            if (total > WorkbookStream::rowLimit())
                break; // refused anyway: no need to count the rest
        }
    }
    if (total > WorkbookStream::rowLimit())
        throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
    job.progress(0, total, true);

    const bool counters = snapshot.severalCounters();
    const QString headSql = QStringLiteral("SELECT id, invoice_no, date, total_amount")
                            + (counters ? QStringLiteral(", counter") : QString())
                            + QStringLiteral(" FROM invoices WHERE id BETWEEN ? AND ? AND ") + snapshot.condition()
                            + QStringLiteral(" ORDER BY id DESC");
    const QString lineSql = QStringLiteral("SELECT invoice_id, product_name, qty, price, amount"
                                           " FROM invoice_items WHERE invoice_id BETWEEN ? AND ? ORDER BY id");
    StreamedExport::write(path, [&](WorkbookStream &book) {
        book.useSheet(QStringLiteral("Invoice Report"));
        book.appendRow(invoicereport::exportHeader(counters));
        // The header row is already written.
        qint64 written = 1;
        // A slice's texts go into one buffer (no allocation per row); a row keeps where its
        // texts sit.
        struct Head {
            qint64 id;
            qsizetype noAt, noLength, dateAt, dateLength, counterAt, counterLength;
            double total;
        };
        struct Line {
            qsizetype nameAt, nameLength;
            double qty, price, amount;
        };
        std::vector<Head> heads;
        std::vector<std::vector<Line>> lines;
        QByteArray texts;
        const auto keep = [&texts](QByteArrayView text) {
            const qsizetype at = texts.size();
            texts.append(text);
            return at;
        };
        const auto view = [&texts](qsizetype at, qsizetype length) {
            return QByteArrayView(texts.constData() + at, length);
        };
        for (const Snapshot::Slice &slice : slices) {
            // The heads and the text buffer are reused from slice to slice; offsets from an
            // earlier slice are never read after this reset.
            heads.clear();
            texts.resize(0);
            {
                RowCursor rows(db, headSql, QVariantList{slice.low, slice.high} + filter);
                while (rows.next()) {
                    // Zero-initialised, so the counter offsets are 0 and 0 when counters are off.
                    Head h{};
                    h.id = rows.integer(0);
                    const QByteArrayView no = rows.utf8(1);
                    h.noLength = no.size();
                    h.noAt = keep(no);
                    const QByteArrayView date = rows.utf8(2);
                    h.dateLength = date.size();
                    h.dateAt = keep(date);
                    h.total = rows.real(3);
                    if (counters) {
                        const QByteArrayView counter = rows.utf8(4);
                        h.counterLength = counter.size();
                        h.counterAt = keep(counter);
                    }
                    heads.push_back(h);
                }
            }
            // lines[k] belongs to heads[k]; each list is cleared because the vectors persist
            // across slices.
            lines.resize(heads.size());
            for (std::vector<Line> &l : lines)
                l.clear();
            {
                // Lines are read for the whole id range, including lines of bills that are not
                // listed; the search below drops them.
                RowCursor rows(db, lineSql, {slice.low, slice.high});
                while (rows.next()) {
                    const qint64 id = rows.integer(0);
                    // Heads are newest first; a line of a bill not listed (closed, outside the
                    // days) has none.
                    const auto at = std::lower_bound(heads.begin(), heads.end(), id,
                                                     [](const Head &h, qint64 value) { return h.id > value; });
                    if (at == heads.end() || at->id != id)
                        continue;
                    const QByteArrayView name = rows.utf8(1);
                    const qsizetype nameAt = keep(name);
                    lines[size_t(at - heads.begin())].push_back(
                        {nameAt, name.size(), rows.real(2), rows.real(3), rows.real(4)});
                }
            }
            // Checked once the slice's reads are done, before any of its rows are written.
            job.checkCancelled();
            for (size_t k = 0; k < heads.size(); ++k) {
                job.checkCancelled();
                const Head &h = heads[k];
                const auto head = [&] {
                    book.text(0, view(h.noAt, h.noLength));
                    book.text(1, view(h.dateAt, h.dateLength));
                    book.number(2, h.total);
                };
                // The counter last, after the line's own cells.
                const auto end = [&] {
                    if (counters)
                        book.text(7, view(h.counterAt, h.counterLength));
                    book.endRow();
                };
                // A bill without lines writes one row with "-" and zero amounts, as the count
                // assumed.
                if (lines[k].empty()) {
                    head();
                    book.text(3, QStringLiteral("-"));
                    for (int c : {4, 5, 6})
                        book.number(c, 0);
                    end();
                    ++written;
                }
                for (const Line &line : lines[k]) {
                    head();
                    book.text(3, view(line.nameAt, line.nameLength));
                    book.number(4, line.qty);
                    book.number(5, line.price);
                    book.number(6, line.amount);
                    end();
                    ++written;
                }
                // Progress advances per bill, over rows written against the counted total.
                job.progress(written, total);
            }
        }
        // Final report once every slice is written.
        job.progress(written, total, true);
        job.checkCancelled();
    });
}

} // namespace InvoiceRows
