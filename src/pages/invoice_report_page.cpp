#include "invoice_report_page.h"

#include "core/invoice_report.h"
#include "core/numtext.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "invoice_rows.h"
#include "printing/receipt.h"
#include "printing/receipt_printer.h"
#include "widgets/icon_font.h"
#include "widgets/navigator.h"
#include "widgets/record_table_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

InvoiceReportPage::InvoiceReportPage(QWidget *parent)
    : DatedReportPage({QStringLiteral("Invoice Report"), QStringLiteral("Export to Excel"),
                       QStringLiteral("invoiceList"), QStringLiteral("Invoices"), QStringLiteral("No invoices found"),
                       QStringLiteral("Please wait: the invoices are still loading"),
                       // A failed load is not reported; the first keeps its indicator.
                       false, true},
                      parent)
{
}

std::shared_ptr<const PagedSource> InvoiceReportPage::source(const Days &days) const
{
    return InvoiceRows::source({days.from, days.to});
}

QString InvoiceReportPage::panelTitle(const Record &row) const
{
    // A row carries its counter only while several counters' bills are stored.
    return invoicereport::panelTitle(textOf(row, QStringLiteral("invoice_no")), textOf(row, QStringLiteral("date")),
                                     textOf(row, QStringLiteral("counter")));
}

QString InvoiceReportPage::panelSubtitle(const Record &row) const
{
    return invoicereport::panelTotal(numtext::toReal(row.value(QStringLiteral("total_amount"))));
}

void InvoiceReportPage::_loadInvoices()
{
    // The count and the invoices in view are read on a worker thread; the rest as the list scrolls.
    loadRows();
}

QWidget *InvoiceReportPage::buildPanel(const Record &row)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    // Lines are read when their panel opens rather than with the list: with years of invoices,
    // one statement per invoice at load would take far longer than the list itself.
    Records lines;
    try {
        lines = DBHelper::select(QStringLiteral("SELECT * FROM invoice_items WHERE invoice_id = ?"), {id});
    } catch (const DbError &) {
        return nullptr; // the panel stays closed; opening it again reads again
    }

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(8);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto *model = new RecordTableModel(
        {RecordTableModel::field(QStringLiteral("Item"), QStringLiteral("product_name")),
         {QStringLiteral("Qty"), [](const Record &r) { return numtext::plain(r.value(QStringLiteral("qty"))); }, right},
         {QStringLiteral("Price"),
          [](const Record &r) { return numtext::moneyTwo(numtext::toReal(r.value(QStringLiteral("price")))); }, right},
         {QStringLiteral("Amount"),
          [](const Record &r) { return numtext::moneyTwo(numtext::toReal(r.value(QStringLiteral("amount")))); },
          right}},
        body);
    model->setRecords(lines);

    QTableView *table =
        linesTable(body, model, QStringLiteral("invoiceLines"), QStringLiteral("Invoice lines"), int(lines.size()));
    layout->addWidget(table);

    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    layout->addWidget(divider);

    auto *close = new QPushButton(IconFont::icon(QStringLiteral("delete"), QColor(0xD3, 0x2F, 0x2F), 20),
                                  QStringLiteral("Close Invoice"), body);
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { color: #D32F2F; font-weight: bold; border: none;"
                                        " padding: 6px 12px; border-radius: 4px; }"
                                        "QPushButton:hover { background: #FFEBEE; }"
                                        "QPushButton:focus { border: 2px solid #EF9A9A; }"));
    connect(close, &QPushButton::clicked, this, [this, id] { _closeInvoice(id); });

    // The bill as it was saved: its own number, date, total and lines, through the counter's print.
    Receipt::Data bill;
    bill.invoiceNo = textOf(row, QStringLiteral("invoice_no"));
    bill.dateText = textOf(row, QStringLiteral("date"));
    bill.total = numtext::toReal(row.value(QStringLiteral("total_amount")));
    for (const Record &line : std::as_const(lines)) {
        const double qty = numtext::toReal(line.value(QStringLiteral("qty")));
        bill.lines.append({textOf(line, QStringLiteral("product_name")), std::isfinite(qty) ? qRound64(qty) : 0,
                           numtext::toReal(line.value(QStringLiteral("amount")))});
    }
    auto *printAgain = new QPushButton(IconFont::icon(QStringLiteral("print"), QColor(0x28, 0x35, 0x93), 20),
                                       QStringLiteral("Print Again"), body);
    printAgain->setObjectName(QStringLiteral("printAgain"));
    printAgain->setAccessibleName(QStringLiteral("Print Again"));
    printAgain->setFlat(true);
    printAgain->setCursor(Qt::PointingHandCursor);
    printAgain->setStyleSheet(QStringLiteral("QPushButton { color: #283593; font-weight: bold; border: none;"
                                             " padding: 6px 12px; border-radius: 4px; }"
                                             "QPushButton:hover, QPushButton:focus { background: #E8EAF6; }"));
    connect(printAgain, &QPushButton::clicked, this, [this, printAgain, bill] { _printAgain(printAgain, bill); });

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(printAgain);
    actions->addWidget(close);
    layout->addLayout(actions);
    return body;
}

void InvoiceReportPage::_printAgain(QPushButton *button, Receipt::Data bill)
{
    // The heading as the counter prints it: the first account's business, read now.
    const std::optional<Record> profile = DBHelper::headingProfile();
    bill.businessName = Receipt::businessNameFor(profile);
    bill.location = Receipt::locationFor(profile);

    // Disabled while its dialog is open, so that a second press cannot print twice.
    QPointer<QPushButton> guard(button);
    button->setEnabled(false);
    QPointer<InvoiceReportPage> self(this);
    try {
        ReceiptPrinter::print(this, bill);
    } catch (const std::exception &error) {
        if (self)
            notify(this, QStringLiteral("Failed: ") + QString::fromUtf8(error.what()));
    }
    if (guard)
        guard->setEnabled(true);
}

void InvoiceReportPage::_closeInvoice(qint64 id)
{
    try {
        DBHelper::exec(QStringLiteral("UPDATE invoices SET status = ? WHERE id = ?"), {QStringLiteral("close"), id});
    } catch (const DbError &) {
        return; // nothing changes on screen
    }
    _loadInvoices();
    notify(this, QStringLiteral("Invoice closed successfully"));
}

void InvoiceReportPage::_exportToExcel()
{
    // The invoices the list shows now (its days, up to the newest it counted), read again on the
    // export's own worker; a reload meanwhile replaces the screen's list, not this one.
    const auto shown = std::static_pointer_cast<const InvoiceRows::Snapshot>(shownSnapshot());
    exportToDownloads(QStringLiteral("invoice_report_"), QStringLiteral("Invoice report exported successfully"),
                      [shown](BackgroundJob &job, const QString &path) {
                          try {
                              InvoiceRows::writeExport(job.db(), *shown, path, job);
                          } catch (const DbError &e) {
                              throw std::runtime_error((QStringLiteral("Failed: ") + e.text()).toStdString());
                          }
                      });
}
