/*
 * Shows one month's invoices and expenses with their totals, and exports that month to a workbook.
 * The month and year boxes set m_selected and schedule a load. Background reads the month on a
 * worker, and its completion swaps the result into m_shown, which showFigures copies into the
 * three summary labels and the two table models. A download needs m_shown to hold the selected
 * month. Otherwise the request waits in m_exportWhenRead, and the next completed load starts it.
 * writeExcel finds the Downloads path and hands ReportExport a job that streams the month's text
 * rows into that file on a worker, with progress and cancellation.
 */
#include "balance_sheet_page.h"

#include "core/clock.h"
#include "core/numtext.h"
#include "database/background.h"
#include "database/balance_store.h"
#include "database/db_helper.h"
#include "export/save_routes.h"
#include "export/workbook_stream.h"
#include "report_export.h"
#include "widgets/card.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"
#include "widgets/padded_cell_delegate.h"
#include "widgets/record_table_model.h"
#include "widgets/title_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>
#include <utility>

using namespace balance;

namespace {

QString moneyText(double value)
{
    // The value is first written as plain text, then formatted as money by numtext.
    return numtext::money(numtext::plain(value));
}

void paint(QLabel *label, const QColor &colour)
{
    // The whole style sheet is replaced, so each call sets size and weight again along with the
    // colour.
    label->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: %1;").arg(colour.name()));
}

} // namespace

const QColor &BalanceSheetPage::incomeColour()
{
    // A function-local static: built once on first use and returned by reference, so callers may
    // keep the reference.
    static const QColor green(0x2E, 0x7D, 0x32);
    return green;
}

const QColor &BalanceSheetPage::lossColour()
{
    static const QColor red(0xC6, 0x28, 0x28);
    return red;
}

BalanceSheetPage::BalanceSheetPage(QWidget *parent)
    : QWidget(parent)
    , m_month(new QComboBox(this))
    , m_year(new QComboBox(this))
    , m_tabs(new QTabWidget(this))
    , m_loads(new Background(this))
    , m_exportProgress(new ExportProgress(this))
{
    // The page opens on the current month, taken from Clock.
    const QDate today = Clock::now().date();
    m_selected = {today.year(), today.month()};

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto *title = new TitleBar(QStringLiteral("Balance Sheet"), this, false, this);
    m_download = title->addAction(QStringLiteral("download"), QStringLiteral("Download Excel"));
    m_refresh = title->addAction(QStringLiteral("refresh"), QStringLiteral("Refresh"));
    connect(m_download, &QToolButton::clicked, this, &BalanceSheetPage::_downloadExcel);
    connect(m_refresh, &QToolButton::clicked, this, &BalanceSheetPage::_refresh);
    layout->addWidget(title);
    layout->addWidget(m_exportProgress);

    auto *choosers = new QHBoxLayout;
    choosers->setContentsMargins(4, 0, 4, 0);
    choosers->setSpacing(16);
    m_month->addItems(monthNames());
    // Months run from 1 to 12 and the box is 0-based: March, month 3, selects index 2.
    m_month->setCurrentIndex(m_selected.month - 1);
    for (int year : yearChoices(m_selected.year))
        m_year->addItem(QString::number(year), year);
    m_year->setCurrentIndex(0);
    for (auto [box, name] : {std::pair{m_month, QStringLiteral("Month")}, std::pair{m_year, QStringLiteral("Year")}}) {
        box->setToolTip(name);
        box->setAccessibleName(name);
        box->setMinimumHeight(40);
        QFont font = box->font();
        font.setPixelSize(15);
        box->setFont(font);
        choosers->addWidget(box, 1);
    }
    layout->addLayout(choosers);
    // The choice shows at once; the figures follow when the month has been read.
    connect(m_month, &QComboBox::activated, this, [this](int index) {
        m_selected.month = index + 1;
        scheduleLoad();
    });
    connect(m_year, &QComboBox::activated, this, [this](int index) {
        m_selected.year = m_year->itemData(index).toInt();
        scheduleLoad();
    });

    auto *summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(4, 0, 4, 0);
    summaryRow->addWidget(_summaryCard());
    layout->addLayout(summaryRow);

    m_tabs->setObjectName(QStringLiteral("balanceTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Income and Expenses"));
    m_tabs->setDocumentMode(true);
    // Both tables are built here, before the tab order below refers to m_invoiceTable and
    // m_expenseTable.
    m_tabs->addTab(_buildInvoiceTable(), QStringLiteral("Invoices (Income)"));
    m_tabs->addTab(_buildExpenseTable(), QStringLiteral("Expenses (Outgoing)"));
    m_tabs->setCurrentIndex(0);
    m_tabs->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: 10px 22px; font-size: 14px; color: #5C6BC0; border: none;"
                       " border-bottom: 3px solid transparent; }"
                       "QTabBar::tab:selected { color: #1A237E; font-weight: bold; border-bottom: 3px solid #3F51B5; }"
                       "QTabBar::tab:focus { background: #E8EAF6; }"));
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(4, 0, 4, 8);
    tabRow->addWidget(m_tabs);
    layout->addLayout(tabRow, 1);

    // Tab goes top to bottom, as the screen reads.
    QWidget::setTabOrder(m_download, m_refresh);
    QWidget::setTabOrder(m_refresh, m_month);
    QWidget::setTabOrder(m_month, m_year);
    QWidget::setTabOrder(m_year, m_tabs->tabBar());
    QWidget::setTabOrder(m_tabs->tabBar(), m_invoiceTable);
    QWidget::setTabOrder(m_invoiceTable, m_expenseTable);

    // With nothing read yet, m_shown is empty, so this shows zeros and empty tables.
    showFigures();
    // The read starts at once, beside the building and first paint of the screen.
    _loadBalanceSheet();
    // A file of a month still being written from an earlier visit shows in the strip again.
    QMetaObject::invokeMethod(
        this, [this] { ReportExport::resume(this, m_exportProgress); }, Qt::QueuedConnection);
}

QWidget *BalanceSheetPage::_summaryCard()
{
    QFrame *card = makeCard(QStringLiteral("balanceSummary"), this);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 18, 16, 18);
    // Builds one heading-and-value column in the card and returns the value label; the net label
    // gets its colour later, by sign, in showFigures.
    auto summary = [&](const QString &heading) {
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        auto *title = new QLabel(heading, card);
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: #424242;"));
        auto *value = new QLabel(card);
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addWidget(value);
        row->addLayout(column, 1);
        return value;
    };
    m_income = summary(QStringLiteral("Total Income"));
    m_expenses = summary(QStringLiteral("Total Expenses"));
    m_net = summary(QStringLiteral("Net Balance"));
    paint(m_income, incomeColour());
    paint(m_expenses, lossColour());
    return card;
}

QTableView *BalanceSheetPage::makeTable(RecordTableModel *model, const QString &name)
{
    auto *table = new QTableView(this);
    // The name is both the object name and the selector in the style sheet below, so the style
    // reaches only this table.
    table->setObjectName(name);
    table->setModel(model);
    table->setItemDelegate(new PaddedCellDelegate(12, table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; arrows move within it.
    table->setTabKeyNavigation(false);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(40);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setMinimumSectionSize(80);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setStyleSheet(
        QStringLiteral("QTableView#%1 { background: white; alternate-background-color: #F5F6FC; font-size: 14px;"
                       " border: 1px solid #DADCE8; selection-background-color: #E3E6F8; selection-color: #1A1A1A; }"
                       "QTableView#%1 QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold;"
                       " font-size: 14px; border: none; border-bottom: 1px solid #C5CAE9; padding: 8px 12px; }")
            .arg(name));
    return table;
}

QTableView *BalanceSheetPage::_buildInvoiceTable()
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The first two columns are taken by field() from invoice_no and date; Total Amount is
    // computed from total_amount by moneyCell and right-aligned.
    m_invoiceModel = new RecordTableModel(
        {RecordTableModel::field(QStringLiteral("Invoice No"), QStringLiteral("invoice_no")),
         RecordTableModel::field(QStringLiteral("Date"), QStringLiteral("date")),
         {QStringLiteral("Total Amount"),
          [](const Record &r) { return moneyCell(r.value(QStringLiteral("total_amount"))); }, right}},
        this);
    m_invoiceTable = makeTable(m_invoiceModel, QStringLiteral("invoiceTable"));
    m_invoiceTable->setAccessibleName(QStringLiteral("Invoices (Income)"));
    m_invoiceTable->setColumnWidth(0, 260);
    m_invoiceTable->setColumnWidth(1, 240);
    return m_invoiceTable;
}

QTableView *BalanceSheetPage::_buildExpenseTable()
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_expenseModel =
        new RecordTableModel({RecordTableModel::field(QStringLiteral("Type"), QStringLiteral("expense_type")),
                              RecordTableModel::field(QStringLiteral("By"), QStringLiteral("expense_by")),
                              {QStringLiteral("Amount"),
                               [](const Record &r) { return moneyCell(r.value(QStringLiteral("amount"))); }, right},
                              RecordTableModel::field(QStringLiteral("Reference No"), QStringLiteral("reference_no")),
                              RecordTableModel::field(QStringLiteral("Expense Date"), QStringLiteral("expense_date")),
                              RecordTableModel::field(QStringLiteral("Entry Date"), QStringLiteral("entry_date"))},
                             this);
    m_expenseTable = makeTable(m_expenseModel, QStringLiteral("expenseMonthTable"));
    m_expenseTable->setAccessibleName(QStringLiteral("Expenses (Outgoing)"));
    // One width per column, in model order: Type at 170 pixels through Entry Date at 130.
    const int widths[] = {170, 140, 130, 150, 130, 130};
    for (int c = 0; c < int(std::size(widths)); ++c)
        m_expenseTable->setColumnWidth(c, widths[c]);
    return m_expenseTable;
}

bool BalanceSheetPage::loadPending() const
{
    // True while a load is queued and not yet started, or while Background reports itself busy.
    return m_loadPending || m_loads->isBusy();
}

bool BalanceSheetPage::isExporting() const
{
    return ReportExport::running(this) != nullptr;
}

void BalanceSheetPage::scheduleLoad()
{
    // Several quick choices run one load, with the choice current when it runs.
    if (m_loadPending)
        return;
    m_loadPending = true;
    // Queued, so it runs after the current event, once the quick choices have all been applied.
    QMetaObject::invokeMethod(this, &BalanceSheetPage::_loadBalanceSheet, Qt::QueuedConnection);
}

void BalanceSheetPage::_refresh()
{
    _loadBalanceSheet();
}

void BalanceSheetPage::_loadBalanceSheet()
{
    // Cleared first, so a choice made while this read runs queues another.
    m_loadPending = false;
    // Read on a worker thread: a month is found through the day indexes, but a file on a slow or
    // busy disk may still take longer than a window may stand still. A newer choice replaces a
    // read under way.
    m_loads->start<BalanceMonth>(
        [month = m_selected](BackgroundJob &job) { return BalanceStore::readMonth(job.db(), month); },
        [this](BalanceMonth read) {
            // Taken out here, so a request is acted on at most once, whichever way this read ends.
            const std::optional<YearMonth> exportMonth = std::exchange(m_exportWhenRead, std::nullopt);
            // Non-finite totals leave the figures and tables as they were, and drop the pending
            // export.
            if (!read.totalsAreFinite()) {
                notify(this, QStringLiteral("Failed: The totals of this month are too large to show"));
                return;
            }
            std::optional<BalanceMonth> before = std::exchange(m_shown, std::move(read));
            showFigures();
            // The month shown before is thousands of rows: they are let go on a worker, not while
            // the window waits.
            if (before)
                Background::pool()->start([gone = std::move(*before)]() mutable { BalanceMonth(std::move(gone)); });
            // The export runs only if the month read is the one asked for. If March is asked for
            // and April is chosen before the read finishes, the April result writes nothing.
            if (exportMonth && *exportMonth == m_shown->month)
                writeExcel();
        },
        [this](const QString &error) {
            // The previous figures stay.
            m_exportWhenRead.reset();
            notify(this, QStringLiteral("Failed: ") + error);
        });
}

void BalanceSheetPage::showFigures()
{
    const double income = m_shown ? m_shown->totalIncome : 0.0;
    const double expenses = m_shown ? m_shown->totalExpenses : 0.0;
    const double net = m_shown ? m_shown->netBalance : 0.0;
    m_income->setText(moneyText(income));
    m_expenses->setText(moneyText(expenses));
    m_net->setText(moneyText(net));
    // A net of exactly zero is painted in the income colour; only a negative net takes the loss
    // colour.
    paint(m_net, net >= 0 ? incomeColour() : lossColour());
    for (QLabel *label : {m_income, m_expenses, m_net})
        label->setAccessibleName(label->text());
    m_invoiceModel->setRecords(m_shown ? m_shown->invoices : Records());
    m_expenseModel->setRecords(m_shown ? m_shown->expenses : Records());
}

void BalanceSheetPage::_downloadExcel()
{
    if (isExporting())
        return; // the running export's strip shows; one at a time
    // Only the figures of the chosen month go into its file: a load still to run (or under way)
    // is waited for, and after a failed one nothing is written (its failure has been shown).
    if (loadPending()) {
        // A load is queued or running: the request waits, and that load's completion starts the
        // write if the month still matches.
        m_exportWhenRead = m_selected;
        return;
    }
    // Nothing is shown, or the shown month differs from the chosen one: read the chosen month now
    // and write after it.
    if (!m_shown || !(m_shown->month == m_selected)) {
        m_exportWhenRead = m_selected;
        _loadBalanceSheet();
        return;
    }
    writeExcel();
}

void BalanceSheetPage::writeExcel()
{
    // The Downloads route replaces an earlier file of the month; no message of its own.
    QString whyNot;
    // The file is named after the month in m_shown, which both callers have checked against the
    // requested month.
    const auto target = SaveRoutes::downloadsTarget(workbookBaseName(m_shown->month), &whyNot);
    if (!target) {
        notify(this, QStringLiteral("Failed: ") + whyNot);
        return;
    }
    // One month is a few thousand rows: its texts are made at once, then written row by row on a
    // worker, each cell text as the screen's own layout has it. No message of its own on saving.
    auto write = [month = *m_shown](BackgroundJob &job, const QString &path) {
        job.checkCancelled();
        const QList<QStringList> rows = workbookRows(month);
        const qint64 total = rows.size();
        // Refused before the file is started, so an oversize month leaves nothing behind, and the
        // message names the limit.
        if (total > WorkbookStream::rowLimit())
            throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
        job.progress(0, total, true);
        StreamedExport::write(path, [&](WorkbookStream &book) {
            qint64 written = 0;
            for (const QStringList &row : rows) {
                // Checked once per row, so a cancel takes effect within one row's writing.
                job.checkCancelled();
                try {
                    for (qsizetype c = 0; c < row.size(); ++c)
                        book.text(int(c), row.at(c));
                    book.endRow(); // an empty list is the blank row before the totals
                } catch (const std::runtime_error &e) {
                    // A cell the workbook cannot hold is said; only the file's own write is silent.
                    throw std::runtime_error(std::string("Failed: ") + e.what());
                }
                // Progress counts rows written: for a month of 3,000 rows, the last step reports
                // 3000 of 3000.
                job.progress(++written, total);
            }
            // Sent once more after the loop, so the end is reported even if the loop did not run.
            job.progress(written, total, true);
            job.checkCancelled();
        });
    };
    // ReportExport receives the page, its progress strip, the target path and the job; the job is
    // moved in and runs with the path it is given.
    ReportExport::start(this, m_exportProgress, *target, {}, std::move(write));
}
