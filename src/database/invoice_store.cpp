#include "invoice_store.h"

#include "core/numtext.h"
#include "db_helper.h"

#include <QSqlError>
#include <QSqlQuery>

namespace InvoiceStore {

namespace {

// Each statement is prepared once per bill and run for every line.
QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError().text());
    return query;
}

void run(QSqlQuery &query, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, params[i]);
    if (!query.exec())
        throw DbError(query.lastError().text());
}

} // namespace

Refused::Refused(const QString &message)
    : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString())
{
}

qint64 save(const bill::Bill &bill, const QString &invoiceNo, const QString &dateText)
{
    DbTransaction transaction;
    const QSqlDatabase db = DBHelper::database();

    QSqlQuery invoice =
        prepared(db, QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES (?, ?, ?)"));
    run(invoice, {invoiceNo, dateText, bill.total()});
    const qint64 invoiceId = invoice.lastInsertId().toLongLong();

    QSqlQuery item = prepared(db, QStringLiteral("INSERT INTO invoice_items (invoice_id, product_name, qty, price, "
                                                 "amount) VALUES (?, ?, ?, ?, ?)"));
    QSqlQuery read = prepared(db, QStringLiteral("SELECT * FROM products WHERE id = ? LIMIT 1"));
    QSqlQuery update = prepared(db, QStringLiteral("UPDATE products SET qty = ? WHERE id = ?"));
    for (const bill::Line &line : bill.lines()) {
        run(item, {invoiceId, line.productName, double(line.qty), line.price, line.amount});

        // Read inside the transaction: this, not the stock the screen loaded, decides.
        run(read, {line.productId});
        if (!read.next()) {
            if (read.lastError().isValid())
                throw DbError(read.lastError().text());
            throw Refused(QStringLiteral("Product not found"));
        }
        const double stock = numtext::toReal(read.value(QStringLiteral("qty")), 0.0);
        const QString name = read.value(QStringLiteral("product_name")).toString();
        read.finish();
        if (stock < double(line.qty))
            throw Refused(QStringLiteral("Insufficient stock for ") + name);

        // The fraction of the stock stays; only the sold quantity is taken off.
        run(update, {stock - double(line.qty), line.productId});
    }
    transaction.commit();
    return invoiceId;
}

} // namespace InvoiceStore
