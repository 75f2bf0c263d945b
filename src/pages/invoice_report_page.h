#pragma once

#include "core/invoice_report.h"
#include "printing/receipt.h"

#include <QSqlDatabase>
#include <QWidget>
#include <memory>
#include <vector>

class Background;
class BackgroundJob;
class DateBox;
class ExportProgress;
class InvoiceReportListModel;
class PanelListView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The open invoices, newest first, each a panel that shows its lines when opened; a day filter,
// closing an invoice, and the export of the shown invoices to a workbook in Downloads.
class InvoiceReportPage : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceReportPage(QWidget *parent = nullptr);
    ~InvoiceReportPage() override;

    bool isLoading() const { return m_loading; }
    // True while an export is being written.
    bool isExporting() const;
    // True while a load (the first or a reload) is being read.
    bool isReading() const;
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
    void _applyFilter();
    void _pickFromDate();
    void _pickToDate();
    void _closeInvoice(qint64 id);
    void _exportToExcel();

private:
    QWidget *_buildPanel(int row);
    // Prints a saved invoice again, as the counter printed it; writes nothing.
    void _printAgain(QPushButton *button, Receipt::Data bill);
    void _showState();

    bool m_loading = true;
    // Why the latest load failed; empty after a load that worked.
    QString m_loadError;
    // Shared with an export running in the background, which must not see it change.
    std::shared_ptr<const invoicereport::InvoiceList> m_all;
    std::vector<int> m_shown;
    invoicereport::DayFilter m_filter;

    QStackedWidget *m_body;
    QWidget *m_progressPage;
    QWidget *m_contentPage;
    QStackedWidget *m_listStack;
    DateBox *m_from;
    DateBox *m_to;
    QToolButton *m_clear;
    PanelListView *m_list;
    QLabel *m_empty;
    InvoiceReportListModel *m_model;
    Background *m_loads;
    Background *m_exports;
    ExportProgress *m_exportProgress;
};
