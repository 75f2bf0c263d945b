#pragma once

#include <QList>
#include <QString>
#include <variant>

// The invoice report's texts as plain values: a panel's header and the rows of the workbook.
// Which bills it lists, and how they are read a page at a time, is pages/invoice_rows.
namespace invoicereport {

// Panel header texts. A bill's counter is named only while several counters' bills are stored,
// and then only for a bill that was saved with one.
QString panelTitle(const QString &invoiceNo, const QString &date, const QString &counter = QString());
QString panelTotal(double total);

// One line of an invoice as the export writes it.
struct InvoiceLine {
    QString productName;
    double qty = 0;
    double price = 0;
    double amount = 0;
};

// The same cell kinds the workbook takes: text, integer, real.
using ReportCell = std::variant<QString, qint64, double>;
using ReportRow = QList<ReportCell>;

// With `counter`, a last column "Counter" (several counters' bills are stored).
ReportRow exportHeader(bool counter = false);
// One row per line repeating the invoice's number, date and total; an invoice without lines
// gives one row with "-" and integer zeros.
QList<ReportRow> exportRows(const QString &invoiceNo, const QString &date, double total,
                            const QList<InvoiceLine> &lines);

} // namespace invoicereport
