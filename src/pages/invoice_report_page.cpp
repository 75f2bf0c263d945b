#include "invoice_report_page.h"

#include "core/clock.h"
#include "core/numtext.h"
#include "database/db_helper.h"
#include "database/row_cursor.h"
#include "export/save_routes.h"
#include "export/workbook.h"
#include "printing/receipt.h"
#include "widgets/card.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/icon_font.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"
#include "widgets/progress_ring.h"
#include "widgets/record_table_model.h"
#include "widgets/title_bar.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace invoicereport;

// The shown invoices as panel headers; rows are positions in the shown list.
class InvoiceReportListModel : public QAbstractListModel {
public:
    InvoiceReportListModel(const InvoiceList &all, const std::vector<int> &shown, QObject *parent)
        : QAbstractListModel(parent)
        , m_all(all)
        , m_shown(shown)
    {
    }

    // The lists changed underneath; called around every replacement.
    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= m_shown.size())
            return {};
        const int i = m_shown[size_t(index.row())];
        switch (role) {
        case PanelListView::TitleRole: return panelTitle(m_all.invoiceNo(i), m_all.date(i));
        case PanelListView::SubtitleRole: return panelTotal(m_all.total(i));
        case Qt::AccessibleTextRole:
            return panelTitle(m_all.invoiceNo(i), m_all.date(i)) + QStringLiteral(", ") + panelTotal(m_all.total(i));
        default: return {};
        }
    }

private:
    const InvoiceList &m_all;
    const std::vector<int> &m_shown;
};

InvoiceReportPage::InvoiceReportPage(QWidget *parent)
    : QWidget(parent)
    , m_body(new QStackedWidget(this))
    , m_progressPage(new QWidget)
    , m_contentPage(new QWidget)
    , m_listStack(new QStackedWidget)
    , m_from(new DateBox(QStringLiteral("From")))
    , m_to(new DateBox(QStringLiteral("To")))
    , m_clear(new QToolButton)
    , m_list(new PanelListView)
    , m_empty(new QLabel(QStringLiteral("No invoices found")))
    , m_model(new InvoiceReportListModel(m_all, m_shown, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new TitleBar(QStringLiteral("Invoice Report"), this, false, this);
    QToolButton *exportButton = title->addAction(QStringLiteral("download"), QStringLiteral("Export to Excel"));
    QToolButton *refreshButton = title->addAction(QStringLiteral("refresh"), QStringLiteral("Refresh"));
    connect(exportButton, &QToolButton::clicked, this, &InvoiceReportPage::_exportToExcel);
    connect(refreshButton, &QToolButton::clicked, this, &InvoiceReportPage::_loadInvoices);
    layout->addWidget(title);
    layout->addWidget(m_body, 1);

    auto *progressLayout = new QVBoxLayout(m_progressPage);
    progressLayout->addWidget(new ProgressRing(48), 0, Qt::AlignCenter);
    m_body->addWidget(m_progressPage);

    auto *content = new QVBoxLayout(m_contentPage);
    content->setContentsMargins(4, 0, 4, 0);
    content->setSpacing(10);
    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(16);
    filterRow->addWidget(m_from, 1);
    filterRow->addWidget(m_to, 1);
    m_clear->setIcon(IconFont::icon(QStringLiteral("clear"), QColor(0x42, 0x42, 0x42), 24));
    m_clear->setIconSize(QSize(24, 24));
    m_clear->setFixedSize(44, 44);
    m_clear->setToolTip(QStringLiteral("Clear Filter"));
    m_clear->setAccessibleName(QStringLiteral("Clear Filter"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; }"
                                          "QToolButton:hover { background: #E8EAF6; }"));
    filterRow->addWidget(m_clear, 0, Qt::AlignBottom);
    content->addLayout(filterRow);
    connect(m_from, &DateBox::clicked, this, &InvoiceReportPage::_pickFromDate);
    connect(m_to, &DateBox::clicked, this, &InvoiceReportPage::_pickToDate);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_filter = {};
        _applyFilter();
    });

    m_list->setObjectName(QStringLiteral("invoiceList"));
    m_list->setAccessibleName(QStringLiteral("Invoices"));
    m_list->setModel(m_model);
    m_list->setBodyFactory([this](int row) { return _buildPanel(row); });
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    content->addWidget(m_listStack, 1);
    m_body->addWidget(m_contentPage);

    m_body->setCurrentWidget(m_progressPage);
    // The screen shows its progress indicator first; the invoices are read right after.
    QMetaObject::invokeMethod(this, &InvoiceReportPage::_loadInvoices, Qt::QueuedConnection);
}

InvoiceReportPage::~InvoiceReportPage()
{
    // The view lets go of the model before the lists it reads are gone.
    m_list->setModel(nullptr);
}

void InvoiceReportPage::_loadInvoices()
{
    m_loading = true;
    _showState();
    if (isVisible())
        m_body->repaint();
    if (!_readInvoices())
        return; // the indicator stays; the refresh button tries again
    m_loading = false;
    _applyFilter();
}

bool InvoiceReportPage::_readInvoices()
{
    // The old list goes first so that a reload never holds two copies of the history.
    m_model->beginChange();
    m_shown.clear();
    m_all.clear();
    m_model->endChange();
    try {
        RowCursor rows(QStringLiteral("SELECT * FROM invoices ORDER BY id DESC"));
        const int idCol = rows.columnIndex(QStringLiteral("id"));
        const int noCol = rows.columnIndex(QStringLiteral("invoice_no"));
        const int dateCol = rows.columnIndex(QStringLiteral("date"));
        const int totalCol = rows.columnIndex(QStringLiteral("total_amount"));
        const int statusCol = rows.columnIndex(QStringLiteral("status"));
        if (idCol < 0 || noCol < 0 || dateCol < 0 || totalCol < 0 || statusCol < 0)
            throw DbError(QStringLiteral("The invoices table lacks a column"));
        while (rows.next()) {
            m_all.append(rows.integer(idCol), rows.utf8(noCol), rows.utf8(dateCol), rows.real(totalCol),
                         rows.utf8(statusCol) == "close");
        }
    } catch (const DbError &) {
        m_all.clear();
        return false;
    }
    return true;
}

void InvoiceReportPage::_applyFilter()
{
    m_from->setDate(m_filter.from);
    m_to->setDate(m_filter.to);
    if (m_loading)
        return;
    m_model->beginChange();
    m_shown = shownInvoices(m_all, m_filter);
    m_model->endChange();
    _showState();
}

void InvoiceReportPage::_showState()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_progressPage);
        return;
    }
    m_body->setCurrentWidget(m_contentPage);
    m_listStack->setCurrentWidget(m_shown.empty() ? static_cast<QWidget *>(m_empty) : m_list);
}

void InvoiceReportPage::_pickFromDate()
{
    // Disabled while its dialog is open, so that a second click cannot open another.
    m_from->setEnabled(false);
    const auto day =
        DatePicker::pick(this, {QDate(2000, 1, 1), QDate(2100, 1, 1), m_filter.from.value_or(Clock::now().date()),
                                QStringLiteral("Select From date")});
    m_from->setEnabled(true);
    if (!day)
        return;
    m_filter.from = *day;
    _applyFilter();
}

void InvoiceReportPage::_pickToDate()
{
    m_to->setEnabled(false);
    const auto day =
        DatePicker::pick(this, {QDate(2000, 1, 1), QDate(2100, 1, 1), m_filter.to.value_or(Clock::now().date()),
                                QStringLiteral("Select To date")});
    m_to->setEnabled(true);
    if (!day)
        return;
    m_filter.to = *day;
    _applyFilter();
}

QWidget *InvoiceReportPage::_buildPanel(int row)
{
    if (row < 0 || size_t(row) >= m_shown.size())
        return nullptr;
    const qint64 id = m_all.id(m_shown[size_t(row)]);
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

    auto *table = new QTableView(body);
    table->setObjectName(QStringLiteral("invoiceLines"));
    table->setAccessibleName(QStringLiteral("Invoice lines"));
    table->setModel(model);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(34);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) {
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        table->horizontalHeader()->resizeSection(c, 140);
    }
    table->horizontalHeader()->setHighlightSections(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setStyleSheet(
        QStringLiteral("QTableView { border: 1px solid #E0E0E0; border-radius: 4px; font-size: 14px; }"
                       "QHeaderView::section { background: #F5F5F5; border: none; border-bottom: 1px solid #E0E0E0;"
                       " padding: 6px 10px; font-weight: bold; color: #424242; }"
                       "QTableView::item { padding-left: 10px; padding-right: 10px; border: none; }"));
    // The whole table shows: the list around it scrolls, not the table.
    const int headerHeight = table->horizontalHeader()->sizeHint().height();
    table->setFixedHeight(headerHeight + int(lines.size()) * 34 + 2);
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
    const int i = m_shown[size_t(row)];
    Receipt::Data bill;
    bill.invoiceNo = m_all.invoiceNo(i);
    bill.dateText = m_all.date(i);
    bill.total = m_all.total(i);
    for (const Record &line : std::as_const(lines)) {
        const double qty = numtext::toReal(line.value(QStringLiteral("qty")));
        bill.lines.append({textOf(line, QStringLiteral("product_name")),
                           std::isfinite(qty) ? qRound64(qty) : 0,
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
    std::optional<Record> profile;
    try {
        profile = DBHelper::selectOne(QStringLiteral("SELECT * FROM users LIMIT 1"));
    } catch (const DbError &) {
    }
    bill.businessName = Receipt::businessNameFor(profile);
    bill.location = Receipt::locationFor(profile);

    // Disabled while its dialog is open, so that a second press cannot print twice.
    QPointer<QPushButton> guard(button);
    button->setEnabled(false);
    QPointer<InvoiceReportPage> self(this);
    try {
        Receipt::print(this, bill);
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

std::optional<std::vector<QList<InvoiceLine>>> InvoiceReportPage::_linesOfShown() const
{
    std::vector<QList<InvoiceLine>> lines(m_shown.size());
    if (m_shown.empty())
        return lines;
    // Ids fall from the first shown invoice to the last: one range covers them all, and the
    // lines come back in the order they were saved.
    const qint64 highest = m_all.id(m_shown.front());
    const qint64 lowest = m_all.id(m_shown.back());
    try {
        RowCursor rows(QStringLiteral("SELECT invoice_id, product_name, qty, price, amount"
                                      " FROM invoice_items WHERE invoice_id BETWEEN ? AND ? ORDER BY id"),
                       {lowest, highest});
        while (rows.next()) {
            const qint64 invoiceId = rows.integer(0);
            const auto at = std::lower_bound(m_shown.begin(), m_shown.end(), invoiceId,
                                             [this](int i, qint64 id) { return m_all.id(i) > id; });
            if (at == m_shown.end() || m_all.id(*at) != invoiceId)
                continue; // closed or outside the chosen days
            lines[size_t(at - m_shown.begin())].append(
                {rows.text(1).toString(), rows.real(2), rows.real(3), rows.real(4)});
        }
    } catch (const DbError &) {
        return std::nullopt;
    }
    return lines;
}

void InvoiceReportPage::_exportToExcel()
{
    const auto lines = _linesOfShown();
    if (!lines)
        return;
    QByteArray bytes;
    try {
        Workbook workbook;
        Sheet &sheet = workbook.sheet(QStringLiteral("Invoice Report"));
        sheet.appendRow(exportHeader());
        for (size_t k = 0; k < m_shown.size(); ++k) {
            const int i = m_shown[k];
            const QList<ReportRow> rows = exportRows(m_all.invoiceNo(i), m_all.date(i), m_all.total(i), (*lines)[k]);
            for (const ReportRow &row : rows)
                sheet.appendRow(row);
        }
        bytes = workbook.encode();
    } catch (const std::exception &) {
        return;
    }
    const auto saved =
        SaveRoutes::toDownloads(QStringLiteral("invoice_report_") + QString::number(Clock::msecsSinceEpoch()), bytes);
    if (!saved)
        return;
    notify(this, QStringLiteral("Invoice report exported successfully"));
}
