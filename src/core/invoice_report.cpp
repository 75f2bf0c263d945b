/*
 * Builds the text of an invoice panel's header and total line, and the header and data rows of the
 * workbook export. Each data row repeats the invoice's number, date and total before its own item,
 * quantity, price and amount, in the order exportHeader names them.
 */
#include "invoice_report.h"

#include "numtext.h"

namespace invoicereport {

QString panelTitle(const QString &invoiceNo, const QString &date, const QString &counter)
{
    QString title = QStringLiteral("Invoice: ") + invoiceNo + QStringLiteral("   |   Date: ") + date;
    // The counter part is added only for a non-empty counter, so a bill saved without one shows
    // just its number and date.
    if (!counter.isEmpty())
        title += QStringLiteral("   |   Counter: ") + counter;
    return title;
}

QString panelTotal(double total)
{
    return QStringLiteral("Total: ") + numtext::moneyTwo(total);
}

ReportRow exportHeader(bool counter)
{
    ReportRow header{QStringLiteral("Invoice No"), QStringLiteral("Date"), QStringLiteral("Total Amount"),
                     QStringLiteral("Item"),       QStringLiteral("Qty"),  QStringLiteral("Price"),
                     QStringLiteral("Amount")};
    if (counter)
        header.append(QStringLiteral("Counter"));
    return header;
}

QList<ReportRow> exportRows(const QString &invoiceNo, const QString &date, double total,
                            const QList<InvoiceLine> &lines)
{
    // An invoice without lines still yields one row, so it is listed in the export. Its zeros are
    // qint64, so they are written as integer cells, not reals.
    if (lines.isEmpty())
        return {{invoiceNo, date, total, QStringLiteral("-"), qint64(0), qint64(0), qint64(0)}};
    QList<ReportRow> rows;
    rows.reserve(lines.size());
    for (const InvoiceLine &line : lines)
        rows.append({invoiceNo, date, total, line.productName, line.qty, line.price, line.amount});
    return rows;
}

} // namespace invoicereport
