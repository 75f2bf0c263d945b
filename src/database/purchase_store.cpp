#include "purchase_store.h"

#include "core/dates.h"
#include "core/decimal.h"
#include "core/numtext.h"
#include "day_columns.h"
#include "db_helper.h"
#include "document_key.h"
#include "row_cursor.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace PurchaseStore {

namespace {

QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError());
    return query;
}

void run(QSqlQuery &query, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, params[i]);
    if (!query.exec())
        throw DbError(query.lastError());
}

// Years of purchases repeat a handful of suppliers, units and material names: equal texts share
// one string instead of one copy per row. Bounded, so odd data cannot make it grow without end.
class Interner {
public:
    QString get(QByteArrayView utf8)
    {
        const QByteArray key = QByteArray::fromRawData(utf8.data(), utf8.size());
        const auto it = m_seen.constFind(key);
        if (it != m_seen.cend())
            return *it;
        QString text = QString::fromUtf8(utf8);
        if (m_seen.size() < kLimit)
            m_seen.insert(QByteArray(utf8.data(), utf8.size()), text);
        return text;
    }

private:
    static constexpr qsizetype kLimit = 8192;
    QHash<QByteArray, QString> m_seen;
};

std::optional<QString> textAt(const RowCursor &rows, int column, Interner &interner)
{
    if (rows.isNull(column))
        return std::nullopt;
    return interner.get(rows.utf8(column));
}

int column(const RowCursor &rows, const char *name)
{
    const int c = rows.columnIndex(QString::fromLatin1(name));
    if (c < 0)
        throw DbError(QStringLiteral("No column ") + QString::fromLatin1(name));
    return c;
}

} // namespace

Refused::Refused(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

qint64 save(const QString &supplier, const QString &contact, const QString &date, const QList<Line> &lines,
            const QString &key)
{
    DbTransaction transaction;
    const QSqlDatabase db = DBHelper::database();
    const std::shared_ptr<const Engine> engine = DBHelper::engine();
    DocumentKey::refuseIfSaved(db, key);

    QSqlQuery purchase =
        prepared(db, QStringLiteral("INSERT INTO purchases (supplier_name, contact_no, date, day) VALUES (?, ?, ?, ?)")
                         + engine->returningId());
    // Texts as typed; an empty field is stored as empty text, never as a missing value.
    const auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
    run(purchase, {text(supplier), text(contact), text(date), DayColumns::dayOfStored(text(date))});
    const qint64 purchaseId = engine->insertedId(purchase);
    purchase.finish();

    QSqlQuery item = prepared(
        db, QStringLiteral("INSERT INTO purchase_items (purchase_id, material_id, qty, unit) VALUES (?, ?, ?, ?)"));
    // The stock as stored now, inside the transaction: a change made since the screen loaded
    // counts, and a later line of the same material reads what the earlier one wrote.
    QSqlQuery read =
        prepared(db, QStringLiteral("SELECT qty, material FROM materials WHERE id = ?") + engine->lockForUpdate());
    QSqlQuery write = prepared(db, QStringLiteral("UPDATE materials SET qty = ? WHERE id = ?"));
    for (const Line &line : lines) {
        if (!std::isfinite(line.qty))
            throw Refused(QStringLiteral("The quantity of ") + line.material + QStringLiteral(" is not a number"));
        run(item, {purchaseId, line.materialId, line.qty, line.unit});
        run(read, {line.materialId});
        if (!read.next()) {
            if (read.lastError().isValid())
                throw DbError(read.lastError());
            // The material was deleted after the screen loaded it: the line is kept as bought.
            read.finish();
            continue;
        }
        const double stored = numtext::toReal(read.value(0), 0.0);
        const QString name = read.value(1).toString();
        read.finish();
        // Added as exact decimals: 0.1 and 0.2 on nothing make 0.3.
        const double raised = (Decimal::fromDouble(stored) + Decimal::fromDouble(line.qty)).toDouble();
        if (!std::isfinite(raised))
            throw Refused(QStringLiteral("The stock of ") + name + QStringLiteral(" would not be a finite number"));
        run(write, {raised, line.materialId});
    }
    DocumentKey::claimOrRefuse(db, key, DocumentKey::kPurchase, purchaseId);
    transaction.commit();
    return purchaseId;
}

purchasereport::Report loadReport(const QSqlDatabase &db)
{
    using purchasereport::Line;
    using purchasereport::Purchase;
    purchasereport::Report report;
    Interner interner;

    {
        RowCursor rows(db, QStringLiteral("SELECT id, supplier_name, contact_no, date FROM purchases ORDER BY id DESC"));
        const int id = column(rows, "id");
        const int supplier = column(rows, "supplier_name");
        const int contact = column(rows, "contact_no");
        const int date = column(rows, "date");
        // Consecutive purchases share their date: its day is read once per run of equal dates.
        QString lastDate;
        std::optional<QDate> lastDay;
        bool haveLast = false;
        while (rows.next()) {
            Purchase p;
            p.id = rows.integer(id);
            p.supplier = textAt(rows, supplier, interner);
            p.contact = textAt(rows, contact, interner);
            p.date = textAt(rows, date, interner);
            if (p.date) {
                if (!haveLast || *p.date != lastDate) {
                    lastDate = *p.date;
                    lastDay = dates::dayFromStored(lastDate);
                    haveLast = true;
                }
                p.day = lastDay;
            }
            report.purchases.push_back(std::move(p));
        }
    }

    // All lines in one statement, in the order they were stored; then an order that groups them by
    // purchase (a count per purchase, then each line's place in its purchase's run).
    std::vector<int> owner; // position in report.purchases of each line's purchase
    {
        RowCursor rows(db, QStringLiteral("SELECT pi.purchase_id, pi.material_id, pi.qty, pi.unit, "
                                          "m.material AS material_name "
                                          "FROM purchase_items pi LEFT JOIN materials m ON m.id = pi.material_id "
                                          "ORDER BY pi.id ASC"));
        const int purchaseId = column(rows, "purchase_id");
        const int materialId = column(rows, "material_id");
        const int qty = column(rows, "qty");
        const int unit = column(rows, "unit");
        const int name = column(rows, "material_name");
        const auto &purchases = report.purchases;
        // A few lines per purchase is usual: room for that at once.
        report.lines.reserve(purchases.size() * 4);
        owner.reserve(purchases.size() * 4);
        qint64 lastId = 0;
        int lastAt = -1;
        while (rows.next()) {
            if (rows.isNull(purchaseId))
                continue;
            const qint64 pid = rows.integer(purchaseId);
            // Lines of one purchase mostly follow each other.
            if (lastAt < 0 || pid != lastId) {
                // Purchases are listed by id, highest first.
                const auto it = std::lower_bound(purchases.begin(), purchases.end(), pid,
                                                 [](const Purchase &p, qint64 v) { return p.id > v; });
                lastId = pid;
                lastAt = it != purchases.end() && it->id == pid ? int(it - purchases.begin()) : -1;
            }
            if (lastAt < 0)
                continue; // a line of no listed purchase
            Line &line = report.lines.emplace_back();
            if (!rows.isNull(materialId))
                line.materialId = rows.integer(materialId);
            if (!rows.isNull(qty))
                line.qty = rows.real(qty);
            line.unit = textAt(rows, unit, interner);
            line.materialName = textAt(rows, name, interner);
            owner.push_back(lastAt);
        }
    }
    for (int at : owner)
        ++report.purchases[size_t(at)].lineCount;
    qsizetype next = 0;
    for (Purchase &p : report.purchases) {
        p.firstLine = next;
        next += p.lineCount;
    }
    report.lineOrder.resize(owner.size());
    std::vector<qsizetype> filled(report.purchases.size(), 0);
    for (size_t k = 0; k < owner.size(); ++k) {
        const Purchase &p = report.purchases[size_t(owner[k])];
        report.lineOrder[size_t(p.firstLine + filled[size_t(owner[k])]++)] = qsizetype(k);
    }
    return report;
}

} // namespace PurchaseStore
