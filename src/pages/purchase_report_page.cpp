#include "purchase_report_page.h"

#include "database/background.h"
#include "database/purchase_store.h"
#include "export/workbook_stream.h"
#include "widgets/panel_list_view.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

using namespace purchasereport;

namespace {

// One purchase's lines as its card's table shows them.
class LineTableModel : public QAbstractTableModel {
public:
    LineTableModel(std::shared_ptr<const Report> report, const Purchase &purchase, QObject *parent)
        : QAbstractTableModel(parent)
        , m_report(std::move(report))
        , m_purchase(purchase)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_purchase.lineCount);
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_purchase.lineCount)
            return {};
        if (role == Qt::TextAlignmentRole)
            return int(index.column() == 1 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        const Line &line = m_report->line(m_purchase, index.row());
        switch (index.column()) {
        case 0: return shownMaterial(line);
        case 1: return shownQty(line);
        default: return shownUnit(line);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return QStringList{QStringLiteral("Material"), QStringLiteral("Qty"), QStringLiteral("Unit")}.value(section);
        if (role == Qt::TextAlignmentRole)
            return int(section == 1 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

private:
    // Shared: a reload must never leave an open card pointing into freed rows.
    const std::shared_ptr<const Report> m_report;
    const Purchase m_purchase;
};

} // namespace

PurchaseReportPage::PurchaseReportPage(QWidget *parent)
    : DatedReportPage({QStringLiteral("Purchase Report"), QStringLiteral("Download Excel"),
                       QStringLiteral("purchaseList"), QStringLiteral("Purchases"),
                       QStringLiteral("No purchases found"),
                       QStringLiteral("Please wait: the purchases are still loading"),
                       // A failed load is said, and the list as last loaded stays.
                       true, false},
                      parent)
    , m_report(std::make_shared<const Report>())
{
    setObjectName(QStringLiteral("purchaseReportPage"));
}

const Purchase &PurchaseReportPage::shownPurchase(int row) const
{
    return m_report->purchases[size_t(m_shown[size_t(row)])];
}

QString PurchaseReportPage::panelTitle(int row) const
{
    return cardTitle(shownPurchase(row));
}

QString PurchaseReportPage::panelSubtitle(int row) const
{
    return cardDate(shownPurchase(row));
}

void PurchaseReportPage::refilter()
{
    m_shown = shownPurchases(*m_report, {days().from, days().to});
}

void PurchaseReportPage::_load()
{
    // Read and filtered on a worker thread: years of purchases take longer than a window may
    // stand still.
    loadList<Report>([](BackgroundJob &job) { return PurchaseStore::loadReport(job.db()); },
                     [](const Report &report, const Days &days) {
                         return shownPurchases(report, {days.from, days.to});
                     },
                     m_report, m_shown);
}

QWidget *PurchaseReportPage::buildPanel(int row)
{
    if (row < 0 || size_t(row) >= m_shown.size())
        return nullptr;
    const Purchase &purchase = shownPurchase(row);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 10, 0, 4);
    layout->setSpacing(8);
    QTableView *table = linesTable(body, new LineTableModel(m_report, purchase, body), QStringLiteral("purchaseLines"),
                                   QStringLiteral("Purchase lines"), int(purchase.lineCount));
    // Names keep some room: narrower than that, the table scrolls sideways inside the card, with
    // room for its scroll bar only while the card is too narrow for the columns.
    table->horizontalHeader()->setMinimumSectionSize(100);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    const int rowsHeight = table->minimumHeight();
    connect(table->horizontalScrollBar(), &QScrollBar::rangeChanged, body, [this, table, rowsHeight](int, int max) {
        const int height = rowsHeight + (max > 0 ? table->horizontalScrollBar()->sizeHint().height() : 0);
        if (table->height() != height) {
            table->setFixedHeight(height);
            list()->updateOpenHeight();
        }
    });
    layout->addWidget(table);
    return body;
}

void PurchaseReportPage::writeExport(const Report &report, const std::vector<int> &shown, const QString &path,
                                     BackgroundJob &job)
{
    job.checkCancelled();
    // Rows to write, counted first: an export that cannot fit in a sheet is refused before
    // anything is written. A purchase without lines still takes one row.
    qint64 total = 1;
    for (int i : shown)
        total += std::max<qint64>(report.purchases[size_t(i)].lineCount, 1);
    if (total > WorkbookStream::rowLimit())
        throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
    job.progress(0, total, true);
    StreamedExport::write(path, [&](WorkbookStream &book) {
        const auto textRow = [&book](const QStringList &texts) {
            try {
                for (qsizetype c = 0; c < texts.size(); ++c)
                    book.text(int(c), texts.at(c));
                book.endRow();
            } catch (const std::runtime_error &e) {
                // A cell the workbook cannot hold is said; only the file's own write stays silent.
                throw std::runtime_error(std::string("Failed: ") + e.what());
            }
        };
        textRow(exportHeader());
        qint64 written = 1;
        for (int i : shown) {
            job.checkCancelled();
            for (const QStringList &texts : exportRows(report, report.purchases[size_t(i)])) {
                textRow(texts);
                ++written;
            }
            job.progress(written, total);
        }
        job.progress(written, total, true);
        job.checkCancelled();
    });
}

void PurchaseReportPage::_downloadExcel()
{
    // The purchases as shown now; a reload meanwhile replaces the screen's report, not this one.
    // The screen shows no message of its own after saving.
    exportToDownloads(QStringLiteral("purchase_report_"), QString(),
                      [report = m_report, shown = m_shown](BackgroundJob &job, const QString &path) {
                          writeExport(*report, shown, path, job);
                      });
}
