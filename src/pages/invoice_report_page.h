#pragma once

#include "core/invoice_report.h"
#include "dated_report_page.h"
#include "printing/receipt.h"

#include <QSqlDatabase>
#include <memory>
#include <vector>

class BackgroundJob;
class QPushButton;

// The open invoices, newest first, each a panel that shows its lines when opened; a day filter,
// closing an invoice, and the export of the shown invoices to a workbook in Downloads.
class InvoiceReportPage : public DatedReportPage {
    Q_OBJECT
public:
    explicit InvoiceReportPage(QWidget *parent = nullptr);

    // The number of invoices the list shows.
    int shownCount() const { return int(m_shown.size()); }

    // The list as a load reads it, on any connection (the screen reads on a worker thread's own).
    // Throws DbError, or JobCancelled when `job` is cancelled.
    static invoicereport::InvoiceList readInvoices(const QSqlDatabase &db, const BackgroundJob *job = nullptr);
    // Writes the export of the shown invoices (positions in `all`, newest first) to exactly
    // `path`, reading their lines on `db`; refuses before writing anything when the rows would
    // not fit in one sheet. Progress and cancel through `job`.
    static void writeExport(const QSqlDatabase &db, const invoicereport::InvoiceList &all,
                            const std::vector<int> &shown, const QString &path, BackgroundJob &job);

private slots:
    void _loadInvoices();
    void _closeInvoice(qint64 id);
    void _exportToExcel();

private:
    int shownRows() const override { return int(m_shown.size()); }
    QString panelTitle(int row) const override;
    QString panelSubtitle(int row) const override;
    QWidget *buildPanel(int row) override;
    void refilter() override;
    void reload() override { _loadInvoices(); }
    void exportShown() override { _exportToExcel(); }

    // Prints a saved invoice again, as the counter printed it; writes nothing.
    void _printAgain(QPushButton *button, Receipt::Data bill);
    invoicereport::DayFilter filter() const { return {days().from, days().to}; }

    // Shared with an export running in the background, which must not see it change. Null until
    // a load has worked.
    std::shared_ptr<const invoicereport::InvoiceList> m_all;
    std::vector<int> m_shown;
};
