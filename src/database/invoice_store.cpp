#include "invoice_store.h"

#include "core/decimal.h"
#include "core/numtext.h"
#include "day_columns.h"
#include "db_helper.h"
#include "document_key.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace InvoiceStore {

namespace {

// Each statement is prepared once per bill and run for every line.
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

} // namespace

Refused::Refused(const QString &message)
    : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString())
{
}

namespace {

const QString kPrefix = QStringLiteral("INV-");

// The number a millisecond after `number`; empty when it is not "INV-" + milliseconds.
QString following(const QString &number)
{
    bool ok = false;
    const qint64 msecs = number.startsWith(kPrefix) ? number.mid(kPrefix.size()).toLongLong(&ok) : 0;
    return ok ? kPrefix + QString::number(msecs + 1) : QString();
}

// The first number from `wanted` on that no stored invoice carries.
QString freeNumber(const QSqlDatabase &db, const QString &wanted)
{
    QSqlQuery taken = prepared(db, QStringLiteral("SELECT 1 FROM invoices WHERE invoice_no = ? LIMIT 1"));
    bool ok = false;
    qint64 msecs = wanted.startsWith(kPrefix) ? wanted.mid(kPrefix.size()).toLongLong(&ok) : 0;
    QString number = wanted;
    for (;;) {
        run(taken, {number});
        const bool used = taken.next();
        if (taken.lastError().isValid())
            throw DbError(taken.lastError());
        taken.finish();
        if (!used || !ok)
            return number;
        number = kPrefix + QString::number(++msecs);
    }
}

} // namespace

Saved save(const bill::Bill &bill, const QString &invoiceNo, const QString &dateText, const QString &counter,
           const QString &key)
{
    return save(DBHelper::database(), bill, invoiceNo, dateText, counter, key);
}

std::optional<Saved> findByKey(const QSqlDatabase &db, const QString &key)
{
    const std::optional<DocumentKey::Found> found = DocumentKey::find(db, key);
    if (!found || found->kind != QLatin1String(DocumentKey::kBill))
        return std::nullopt;
    QSqlQuery query = prepared(db, QStringLiteral("SELECT invoice_no, date FROM invoices WHERE id = ?"));
    run(query, {found->docId});
    if (!query.next()) {
        if (query.lastError().isValid())
            throw DbError(query.lastError());
        return std::nullopt;
    }
    return Saved{found->docId, query.value(0).toString(), query.value(1).toString(), true};
}

Saved save(const QSqlDatabase &db, const bill::Bill &bill, const QString &invoiceNo, const QString &dateText,
           const QString &counter, const QString &key)
{
    // Nothing that is not a finite number is ever stored as money.
    if (!std::isfinite(bill.total()))
        throw Refused(bill::totalTooLargeMessage());
    for (const bill::Line &line : bill.lines()) {
        if (!std::isfinite(line.price) || !std::isfinite(line.amount))
            throw Refused(bill::amountTooLargeMessage(line.productName));
    }

    DbTransaction transaction(db);
    const std::shared_ptr<const Engine> engine = DBHelper::engine();

    // On a server every product of the bill is locked first, in one order, so that two counters
    // selling the same products never wait for each other in a circle.
    if (!engine->lockForUpdate().isEmpty()) {
        QList<qint64> ids;
        for (const bill::Line &line : bill.lines())
            ids << line.productId;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        QSqlQuery lock = prepared(db, QStringLiteral("SELECT id FROM products WHERE id = ?") + engine->lockForUpdate());
        for (const qint64 id : ids) {
            run(lock, {id});
            lock.finish();
        }
    }

    // A try after a lost answer whose bill did reach the server: that bill stands, alone. Read
    // after the locks, so a try still under way with the same key has ended by now.
    if (std::optional<Saved> before = findByKey(db, key))
        return *before;

    Saved saved;
    QSqlQuery invoice =
        prepared(db, QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount, day, minute, counter) "
                                    "VALUES (?, ?, ?, ?, ?, ?)")
                         + engine->unlessTaken(QStringLiteral("invoice_no")) + engine->returningId());
    // A name of blanks says no more than none; the report counts only named counters.
    const QString counterName = counter.trimmed();
    const QVariant counterValue =
        counterName.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(counterName);
    // A number another counter has just taken (not yet visible to the look-up) is not stored
    // again: the insert waits for that counter, stores nothing, and the number moves on.
    qint64 invoiceId = 0;
    for (QString wanted = invoiceNo;;) {
        saved.invoiceNo = freeNumber(db, wanted);
        run(invoice, {saved.invoiceNo, dateText, bill.total(), DayColumns::dayOfStored(dateText),
                      DayColumns::minuteOfInvoice(dateText), counterValue});
        invoiceId = engine->insertedId(invoice);
        invoice.finish();
        if (invoiceId != 0)
            break;
        wanted = following(saved.invoiceNo);
        if (wanted.isEmpty())
            throw DbError(QStringLiteral("The invoice number ") + saved.invoiceNo + QStringLiteral(" is taken"));
    }

    QSqlQuery item = prepared(db, QStringLiteral("INSERT INTO invoice_items (invoice_id, product_name, qty, price, "
                                                 "amount) VALUES (?, ?, ?, ?, ?)"));
    QSqlQuery read =
        prepared(db, QStringLiteral("SELECT * FROM products WHERE id = ? LIMIT 1") + engine->lockForUpdate());
    QSqlQuery update = prepared(db, QStringLiteral("UPDATE products SET qty = ? WHERE id = ?"));
    for (const bill::Line &line : bill.lines()) {
        run(item, {invoiceId, line.productName, double(line.qty), line.price, line.amount});

        // Read inside the transaction: this, not the stock the screen loaded, decides.
        run(read, {line.productId});
        if (!read.next()) {
            if (read.lastError().isValid())
                throw DbError(read.lastError());
            throw Refused(QStringLiteral("Product not found"));
        }
        // Exact decimals: a stock of 1.1 less 1 leaves 0.1, not 0.10000000000000009.
        const Decimal stock = Decimal::fromDouble(numtext::toReal(read.value(QStringLiteral("qty")), 0.0));
        const Decimal sold = Decimal::fromScaled(line.qty);
        const QString name = read.value(QStringLiteral("product_name")).toString();
        read.finish();
        if (stock < sold)
            throw Refused(QStringLiteral("Insufficient stock for ") + name);
        // An infinite stock (left by an earlier version) would never go down.
        const double left = (stock - sold).toDouble();
        if (!stock.isFinite() || !std::isfinite(left))
            throw Refused(bill::stockTooLargeMessage(name));

        // The fraction of the stock stays; only the sold quantity is taken off.
        run(update, {left, line.productId});
    }
    // The key is stored last: another try with it that got here first has committed meanwhile,
    // and this one is then rolled back whole.
    if (!DocumentKey::claim(db, key, DocumentKey::kBill, invoiceId)) {
        if (std::optional<Saved> before = findByKey(db, key))
            return *before;
        throw DbError(QStringLiteral("This bill was saved at the same moment by another try"));
    }
    transaction.commit();
    saved.id = invoiceId;
    saved.dateText = dateText;
    return saved;
}

} // namespace InvoiceStore
