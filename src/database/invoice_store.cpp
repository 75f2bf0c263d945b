#include "invoice_store.h"

#include "core/numtext.h"
#include "db_helper.h"

namespace InvoiceStore {

Refused::Refused(const QString &message)
    : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString())
{
}

qint64 save(const bill::Bill &bill, const QString &invoiceNo, const QString &dateText)
{
    DbTransaction transaction;
    const qint64 invoiceId =
        DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES (?, ?, ?)"),
                       {invoiceNo, dateText, bill.total()})
            .lastInsertId()
            .toLongLong();

    for (const bill::Line &line : bill.lines()) {
        DBHelper::exec(QStringLiteral("INSERT INTO invoice_items (invoice_id, product_name, qty, price, amount) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {invoiceId, line.productName, double(line.qty), line.price, line.amount});
        // Read inside the transaction: this, not the stock the screen loaded, decides.
        const std::optional<Record> product =
            DBHelper::selectOne(QStringLiteral("SELECT * FROM products WHERE id = ? LIMIT 1"), {line.productId});
        if (!product)
            throw Refused(QStringLiteral("Product not found"));
        const double stock = numtext::toReal(product->value(QStringLiteral("qty")), 0.0);
        if (stock < double(line.qty))
            throw Refused(QStringLiteral("Insufficient stock for ") + textOf(*product, QStringLiteral("product_name")));
        DBHelper::exec(QStringLiteral("UPDATE products SET qty = ? WHERE id = ?"),
                       {stock - double(line.qty), line.productId});
    }
    transaction.commit();
    return invoiceId;
}

} // namespace InvoiceStore
