#pragma once

#include "core/balance_sheet.h"

#include <QWidget>
#include <optional>

class Background;
class ExportProgress;
class QComboBox;
class QLabel;
class QTabWidget;
class QTableView;
class QToolButton;
class RecordTableModel;

// One calendar month's income from invoices against its expenses: the three sums, the month's
// rows in two tabs, and the month's workbook saved to Downloads.
class BalanceSheetPage : public QWidget {
    Q_OBJECT
public:
    explicit BalanceSheetPage(QWidget *parent = nullptr);

    balance::YearMonth selected() const { return m_selected; }
    // The figures shown, when a load has succeeded.
    const std::optional<balance::BalanceMonth> &shown() const { return m_shown; }
    // True from a choice (or the screen's opening) until its figures have been read or failed.
    bool loadPending() const;
    // True while the month's workbook is being written.
    bool isExporting() const;

    QComboBox *monthChooser() const { return m_month; }
    QComboBox *yearChooser() const { return m_year; }
    QToolButton *downloadButton() const { return m_download; }
    QToolButton *refreshButton() const { return m_refresh; }
    QLabel *incomeValue() const { return m_income; }
    QLabel *expensesValue() const { return m_expenses; }
    QLabel *netValue() const { return m_net; }
    QTabWidget *tabs() const { return m_tabs; }
    QTableView *invoiceTable() const { return m_invoiceTable; }
    QTableView *expenseTable() const { return m_expenseTable; }

    static const QColor &incomeColour();
    static const QColor &lossColour();

private slots:
    void _loadBalanceSheet();
    void _downloadExcel();
    void _refresh();

private:
    QWidget *_summaryCard();
    QTableView *_buildInvoiceTable();
    QTableView *_buildExpenseTable();
    QTableView *makeTable(RecordTableModel *model, const QString &name);
    void scheduleLoad();
    void showFigures();
    void writeExcel();

    balance::YearMonth m_selected;
    std::optional<balance::BalanceMonth> m_shown;
    bool m_loadPending = false;
    // The month whose file was asked for while its figures were still being read.
    std::optional<balance::YearMonth> m_exportWhenRead;

    QToolButton *m_download;
    QToolButton *m_refresh;
    QComboBox *m_month;
    QComboBox *m_year;
    QLabel *m_income = nullptr;
    QLabel *m_expenses = nullptr;
    QLabel *m_net = nullptr;
    QTabWidget *m_tabs;
    RecordTableModel *m_invoiceModel = nullptr;
    RecordTableModel *m_expenseModel = nullptr;
    QTableView *m_invoiceTable = nullptr;
    QTableView *m_expenseTable = nullptr;
    Background *m_loads;
    ExportProgress *m_exportProgress;
};
