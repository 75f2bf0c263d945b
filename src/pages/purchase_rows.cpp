/*
 * Reads the purchase report's rows. A Source opens a Snapshot under one read moment by fixing the
 * highest purchase id and counting the listed purchases. The Snapshot then pages rows newest first
 * with LIMIT/OFFSET, bounded by that id. Cards turn rows into Purchase values and read their lines
 * one purchase at a time. The export walks the same snapshot in id slices, reads each slice's
 * lines with one query and matches them to purchases by binary search.
 */
#include "purchase_rows.h"

#include "database/background.h"
#include "database/day_columns.h"
#include "database/db_helper.h"
#include "database/row_cursor.h"
#include "export/workbook_stream.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

using purchasereport::Line;
using purchasereport::Purchase;

namespace PurchaseRows {

namespace {

using DayColumns::kLastDay;

// Purchases per statement while exporting: each statement holds its read only briefly.
constexpr qint64 kExportSlice = 1024;

std::optional<QString> optionalText(const QVariant &value)
{
    // A null column stays absent instead of becoming empty text, so the card can tell a missing
    // supplier or date from an empty one.
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

class Source : public PagedSource {
public:
    explicit Source(const Days &days)
        : m_days(days)
    {
    }

    std::shared_ptr<const PagedSnapshot> open(const QSqlDatabase &db) const override
    {
        // The highest id and the count of one moment: a purchase saved meanwhile is in neither.
        ReadMoment moment(db);
        const qint64 maxId = highestId(db, QStringLiteral("purchases"));
        // This snapshot, with a count of zero, only builds the count query's condition and values;
        // the returned snapshot carries the real count.
        const Snapshot bounds(m_days, maxId, 0);
        RowCursor rows(db, QStringLiteral("SELECT count(*) FROM purchases WHERE ") + bounds.condition(),
                       bounds.conditionValues());
        // A count query with no row is read as zero purchases.
        const qint64 count = rows.next() ? rows.integer(0) : 0;
        return std::make_shared<const Snapshot>(m_days, maxId, count);
    }

private:
    Days m_days;
};

} // namespace

// Bounded when either day is set. A missing `from` becomes day 0 and a missing `to` becomes
// kLastDay, so setting only `to` lists every dated purchase up to that day.
Snapshot::Snapshot(const Days &days, qint64 maxId, qint64 count)
    : m_bounded(days.from || days.to)
    , m_low(days.from ? days.from->toJulianDay() : 0)
    , m_high(days.to ? days.to->toJulianDay() : kLastDay)
    , m_maxId(maxId)
    , m_count(count)
{
}

QString Snapshot::condition(const QString &alias) const
{
    // The placeholders come in the order conditionValues() fills them: the id bound first, then
    // the low and high days when bounded.
    QString sql = alias + QStringLiteral("id <= ?");
    if (m_bounded)
        sql += QStringLiteral(" AND ") + alias + QStringLiteral("date <> '' AND ") + alias
               + QStringLiteral("day BETWEEN ? AND ?");
    return sql;
}

QVariantList Snapshot::conditionValues() const
{
    return conditionValues(m_maxId);
}

QVariantList Snapshot::conditionValues(qint64 maxId) const
{
    QVariantList values = {maxId};
    if (m_bounded)
        values += QVariantList{m_low, m_high};
    return values;
}

Records Snapshot::rows(const QSqlDatabase &db, qint64 from, int n) const
{
    // A request outside [0, count) or for no rows returns nothing without querying.
    if (from < 0 || n <= 0 || from >= m_count)
        return {};
    return rowsUpTo(db, m_maxId, from, n);
}

Records Snapshot::rowsUpTo(const QSqlDatabase &db, qint64 maxId, qint64 from, int n) const
{
    Records out;
    // OFFSET counts within the purchases up to `maxId`, ordered by descending id, so rows saved
    // after the snapshot never shift a page.
    RowCursor rows(db,
                   QStringLiteral("SELECT id, supplier_name, contact_no, date FROM purchases WHERE ") + condition()
                       + QStringLiteral(" ORDER BY id DESC LIMIT ? OFFSET ?"),
                   conditionValues(maxId) + QVariantList{qint64(n), from});
    while (rows.next()) {
        Record row;
        row.insert(QStringLiteral("id"), rows.integer(0));
        row.insert(QStringLiteral("supplier_name"), rows.value(1));
        row.insert(QStringLiteral("contact_no"), rows.value(2));
        row.insert(QStringLiteral("date"), rows.value(3));
        out.append(std::move(row));
    }
    return out;
}

std::shared_ptr<const PagedSource> source(const Days &days)
{
    return std::make_shared<const Source>(days);
}

Purchase purchaseOf(const Record &row)
{
    Purchase p;
    p.id = row.value(QStringLiteral("id")).toLongLong();
    p.supplier = optionalText(row.value(QStringLiteral("supplier_name")));
    p.contact = optionalText(row.value(QStringLiteral("contact_no")));
    p.date = optionalText(row.value(QStringLiteral("date")));
    return p;
}

namespace {

// Lines of purchases with ids in [low, high], in line order, with their materials' names.
const QString kLinesSql = QStringLiteral("SELECT pi.purchase_id, pi.material_id, pi.qty, pi.unit, m.material"
                                         " FROM purchase_items pi LEFT JOIN materials m ON m.id = pi.material_id"
                                         " WHERE pi.purchase_id BETWEEN ? AND ? ORDER BY pi.id");

Line lineAt(const RowCursor &rows)
{
    Line line;
    // A null material id or quantity leaves the Line's own default in place.
    if (!rows.isNull(1))
        line.materialId = rows.integer(1);
    if (!rows.isNull(2))
        line.qty = rows.real(2);
    line.unit = optionalText(rows.value(3));
    line.materialName = optionalText(rows.value(4));
    return line;
}

} // namespace

std::vector<Line> linesOf(qint64 purchaseId)
{
    std::vector<Line> lines;
    // The same id is both ends of the shared BETWEEN query. The cursor is given no database,
    // unlike those on the export's `db`.
    RowCursor rows(kLinesSql, {purchaseId, purchaseId});
    while (rows.next())
        lines.push_back(lineAt(rows));
    return lines;
}

void writeExport(const QSqlDatabase &db, const Snapshot &snapshot, const QString &path, BackgroundJob &job)
{
    job.checkCancelled();
    // Rows to write, counted first: an export that cannot fit in a sheet is refused before
    // anything is written. A purchase without lines still takes one row.
    qint64 total = 1;
    {
        RowCursor rows(db,
                       QStringLiteral("SELECT count(*) FROM purchases p"
                                      " LEFT JOIN purchase_items pi ON pi.purchase_id = p.id WHERE ")
                           + snapshot.condition(QStringLiteral("p.")),
                       snapshot.conditionValues());
        // Counting the left join gives one row per line, and one row for each purchase without
        // lines. Example: three purchases, one with two lines, make four rows, plus the header for
        // a total of 5.
        if (rows.next())
            total += rows.integer(0);
    }
    // Checked before StreamedExport::write is called, so a refused export leaves no file behind.
    if (total > WorkbookStream::rowLimit())
        throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
    job.progress(0, total, true);

    StreamedExport::write(path, [&](WorkbookStream &book) {
        const auto textRow = [&book](const QStringList &texts) {
            try {
                for (qsizetype c = 0; c < texts.size(); ++c)
                    book.text(int(c), texts.at(c));
                book.endRow();
            } catch (const std::runtime_error &e) {
                // A cell the workbook cannot hold is said; only the file's own write stays silent.
                throw std::runtime_error(std::string("Failed: ") + e.what());
            }
        };
        textRow(purchasereport::exportHeader());
        qint64 written = 1;
        // Slices newest first: each reads the purchases below the last one written.
        qint64 below = snapshot.maxId();
        std::vector<Purchase> purchases;
        std::vector<std::vector<Line>> lines;
        for (;;) {
            job.checkCancelled();
            purchases.clear();
            // The offset stays 0 because `below` moves past the last id written. Example: a full
            // slice ending at id 5000 makes the next slice read ids up to 4999.
            for (const Record &row : snapshot.rowsUpTo(db, below, 0, int(kExportSlice)))
                purchases.push_back(purchaseOf(row));
            if (purchases.empty())
                break;
            lines.assign(purchases.size(), {});
            {
                // Purchases come newest first, so back() holds the lowest id and front() the
                // highest. The range can include purchases outside the listing, such as ones
                // outside the day bounds.
                RowCursor rows(db, kLinesSql, {purchases.back().id, purchases.front().id});
                while (rows.next()) {
                    const qint64 id = rows.integer(0);
                    // On the descending ids, the comparator finds the first purchase with an id at
                    // or below the line's. The equality check then drops lines of purchases that
                    // are not in this slice.
                    const auto at = std::lower_bound(purchases.begin(), purchases.end(), id,
                                                     [](const Purchase &p, qint64 value) { return p.id > value; });
                    if (at != purchases.end() && at->id == id)
                        lines[size_t(at - purchases.begin())].push_back(lineAt(rows));
                }
            }
            for (size_t k = 0; k < purchases.size(); ++k) {
                job.checkCancelled();
                // A purchase can give several rows, and `written` counts each one against `total`.
                for (const QStringList &texts : purchasereport::exportRows(purchases[k], lines[k])) {
                    textRow(texts);
                    ++written;
                }
                job.progress(written, total);
            }
            // A short slice means no older listed purchases remain.
            if (qint64(purchases.size()) < kExportSlice)
                break;
            below = purchases.back().id - 1;
        }
        job.progress(written, total, true);
        job.checkCancelled();
    });
}

} // namespace PurchaseRows
