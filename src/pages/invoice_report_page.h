#pragma once

#include "dated_report_page.h"
#include "printing/receipt.h"

class QPushButton;

// The open invoices, newest first, each a panel that shows its lines when opened; a day filter,
// closing an invoice, and the export of the shown invoices to a workbook in Downloads. The list
// reads the invoices it shows a page at a time (pages/invoice_rows).
class InvoiceReportPage : public DatedReportPage {
    Q_OBJECT
public:
    explicit InvoiceReportPage(QWidget *parent = nullptr);

private slots:
    void _loadInvoices();
    void _closeInvoice(qint64 id);
    void _exportToExcel();

private:
    std::shared_ptr<const PagedSource> source(const Days &days) const override;
    QString panelTitle(const Record &row) const override;
    QString panelSubtitle(const Record &row) const override;
    QWidget *buildPanel(const Record &row) override;
    void reload() override { _loadInvoices(); }
    void exportShown() override { _exportToExcel(); }

    // Prints a saved invoice again, as the counter printed it; writes nothing.
    void _printAgain(QPushButton *button, Receipt::Data bill);
};
