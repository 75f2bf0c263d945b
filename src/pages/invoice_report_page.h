#pragma once

#include "core/invoice_report.h"
#include "printing/receipt.h"

#include <QWidget>
#include <vector>

class DateBox;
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
    // The number of invoices the list shows.
    int shownCount() const { return int(m_shown.size()); }

private slots:
    void _loadInvoices();
    void _applyFilter();
    void _pickFromDate();
    void _pickToDate();
    void _closeInvoice(qint64 id);
    void _exportToExcel();

private:
    bool _readInvoices();
    QWidget *_buildPanel(int row);
    // Prints a saved invoice again, as the counter printed it; writes nothing.
    void _printAgain(QPushButton *button, Receipt::Data bill);
    // The lines of every shown invoice, by position in the shown list, read in one statement.
    std::optional<std::vector<QList<invoicereport::InvoiceLine>>> _linesOfShown() const;
    void _showState();

    bool m_loading = true;
    invoicereport::InvoiceList m_all;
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
};
