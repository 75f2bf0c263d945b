#include "invoice_report_page.h"

#include "core/numtext.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "database/row_cursor.h"
#include "export/workbook_stream.h"
#include "printing/receipt.h"
#include "widgets/icon_font.h"
#include "widgets/navigator.h"
#include "widgets/record_table_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace invoicereport;

InvoiceReportPage::InvoiceReportPage(QWidget *parent)
    : DatedReportPage({QStringLiteral("Invoice Report"), QStringLiteral("Export to Excel"),
                       QStringLiteral("invoiceList"), QStringLiteral("Invoices"), QStringLiteral("No invoices found"),
                       QStringLiteral("Please wait: the invoices are still loading"),
                       // A failed load is not reported; the first keeps its indicator.
                       false, true},
                      parent)
{
}

QString InvoiceReportPage::panelTitle(int row) const
{
    const int i = m_shown[size_t(row)];
    return invoicereport::panelTitle(m_all->invoiceNo(i), m_all->date(i));
}

QString InvoiceReportPage::panelSubtitle(int row) const
{
    return panelTotal(m_all->total(m_shown[size_t(row)]));
}

void InvoiceReportPage::refilter()
{
    if (m_all)
        m_shown = shownInvoices(*m_all, filter());
}

void InvoiceReportPage::_loadInvoices()
{
    // Read and filtered on a worker thread: at years of invoices both take longer than a window
    // may stand still; the window thread only swaps the finished lists in.
    loadList<InvoiceList>([](BackgroundJob &job) { return readInvoices(job.db(), &job); },
                          [](const InvoiceList &all, const Days &days) {
                              return shownInvoices(all, {days.from, days.to});
                          },
                          m_all, m_shown);
}

InvoiceList InvoiceReportPage::readInvoices(const QSqlDatabase &db, const BackgroundJob *job)
{
    InvoiceList list;
    RowCursor rows(db,
                   QStringLiteral("SELECT id, invoice_no, date, total_amount, status FROM invoices ORDER BY id DESC"));
    qint64 n = 0;
    while (rows.next()) {
        if (job && (++n & 0x3FFF) == 0)
            job->checkCancelled();
        list.append(rows.integer(0), rows.utf8(1), rows.utf8(2), rows.real(3), rows.utf8(4) == "close");
    }
    return list;
}

QWidget *InvoiceReportPage::buildPanel(int row)
{
    if (row < 0 || size_t(row) >= m_shown.size())
        return nullptr;
    const qint64 id = m_all->id(m_shown[size_t(row)]);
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
    const int i = m_shown[size_t(row)];
    Receipt::Data bill;
    bill.invoiceNo = m_all->invoiceNo(i);
    bill.dateText = m_all->date(i);
    bill.total = m_all->total(i);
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

namespace {

// Invoices per statement while exporting: each statement holds the file's read lock only briefly,
// so a sale saved meanwhile at the counter never waits for the whole export.
constexpr size_t kExportSlice = 2048;

// Position in shown[from, to) of the invoice `id` (ids fall along the list), or `to`.
size_t positionOf(const InvoiceList &all, const std::vector<int> &shown, size_t from, size_t to, qint64 id)
{
    const auto begin = shown.begin() + qsizetype(from);
    const auto end = shown.begin() + qsizetype(to);
    const auto at = std::lower_bound(begin, end, id, [&all](int i, qint64 value) { return all.id(i) > value; });
    if (at == end || all.id(*at) != id)
        return to;
    return size_t(at - shown.begin());
}

} // namespace

void InvoiceReportPage::writeExport(const QSqlDatabase &db, const InvoiceList &all, const std::vector<int> &shown,
                                    const QString &path, BackgroundJob &job)
{
    // Rows to write, counted first: an export that cannot fit in a sheet is refused before
    // anything is written. An invoice without lines still takes one row.
    qint64 total = 1;
    for (size_t from = 0; from < shown.size(); from += kExportSlice) {
        const size_t to = std::min(shown.size(), from + kExportSlice);
        std::vector<qint64> lines(to - from, 0);
        RowCursor rows(db,
                       QStringLiteral("SELECT invoice_id, count(*) FROM invoice_items"
                                      " WHERE invoice_id BETWEEN ? AND ? GROUP BY invoice_id"),
                       {all.id(shown[to - 1]), all.id(shown[from])});
        while (rows.next()) {
            const size_t at = positionOf(all, shown, from, to, rows.integer(0));
            if (at < to)
                lines[at - from] = rows.integer(1);
        }
        for (qint64 n : lines)
            total += std::max<qint64>(n, 1);
        job.checkCancelled();
        if (total > WorkbookStream::rowLimit())
            break; // refused anyway: no need to count the rest
    }
    if (total > WorkbookStream::rowLimit())
        throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
    job.progress(0, total, true);

    StreamedExport::write(path, [&](WorkbookStream &book) {
        book.useSheet(QStringLiteral("Invoice Report"));
        book.appendRow(exportHeader());
        qint64 written = 1;
        // A slice's line names go into one buffer (no allocation per line); a line keeps where
        // its name sits.
        struct Line {
            qsizetype nameAt, nameLength;
            double qty, price, amount;
        };
        std::vector<std::vector<Line>> slice;
        QByteArray names;
        for (size_t from = 0; from < shown.size(); from += kExportSlice) {
            const size_t to = std::min(shown.size(), from + kExportSlice);
            slice.resize(to - from);
            for (std::vector<Line> &lines : slice)
                lines.clear();
            names.resize(0);
            {
                RowCursor rows(db,
                               QStringLiteral("SELECT invoice_id, product_name, qty, price, amount"
                                              " FROM invoice_items WHERE invoice_id BETWEEN ? AND ? ORDER BY id"),
                               {all.id(shown[to - 1]), all.id(shown[from])});
                while (rows.next()) {
                    const size_t at = positionOf(all, shown, from, to, rows.integer(0));
                    if (at < to) { // else closed or outside the chosen days
                        const QByteArrayView name = rows.utf8(1);
                        slice[at - from].push_back(
                            {names.size(), name.size(), rows.real(2), rows.real(3), rows.real(4)});
                        names.append(name);
                    }
                }
            }
            for (size_t k = from; k < to; ++k) {
                job.checkCancelled();
                const int i = shown[k];
                const auto head = [&] {
                    book.text(0, all.invoiceNoUtf8(i));
                    book.text(1, all.dateUtf8(i));
                    book.number(2, all.total(i));
                };
                const std::vector<Line> &lines = slice[k - from];
                if (lines.empty()) {
                    head();
                    book.text(3, QStringLiteral("-"));
                    for (int c : {4, 5, 6})
                        book.number(c, 0);
                    book.endRow();
                    ++written;
                }
                for (const Line &line : lines) {
                    head();
                    book.text(3, QByteArrayView(names.constData() + line.nameAt, line.nameLength));
                    book.number(4, line.qty);
                    book.number(5, line.price);
                    book.number(6, line.amount);
                    book.endRow();
                    ++written;
                }
                job.progress(written, total);
            }
        }
        job.progress(written, total, true);
        job.checkCancelled();
    });
}

void InvoiceReportPage::_exportToExcel()
{
    // The list as shown now; a reload meanwhile replaces the screen's list, not this one.
    exportToDownloads(QStringLiteral("invoice_report_"), QStringLiteral("Invoice report exported successfully"),
                      [all = m_all, shown = m_shown](BackgroundJob &job, const QString &path) {
                          try {
                              writeExport(job.db(), *all, shown, path, job);
                          } catch (const DbError &e) {
                              throw std::runtime_error((QStringLiteral("Failed: ") + e.text()).toStdString());
                          }
                      });
}
