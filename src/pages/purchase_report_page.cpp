#include "purchase_report_page.h"

#include "database/background.h"
#include "database/db_error.h"
#include "purchase_rows.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace purchasereport;

namespace {

// One purchase's lines as its card's table shows them.
class LineTableModel : public QAbstractTableModel {
public:
    LineTableModel(std::vector<Line> lines, QObject *parent)
        : QAbstractTableModel(parent)
        , m_lines(std::move(lines))
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::TextAlignmentRole)
            return int(index.column() == 1 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        const Line &line = m_lines[size_t(index.row())];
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
            return QStringList{QStringLiteral("Material"), QStringLiteral("Qty"), QStringLiteral("Unit")}.value(
                section);
        if (role == Qt::TextAlignmentRole)
            return int(section == 1 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

private:
    const std::vector<Line> m_lines;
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
{
    setObjectName(QStringLiteral("purchaseReportPage"));
}

std::shared_ptr<const PagedSource> PurchaseReportPage::source(const Days &days) const
{
    return PurchaseRows::source({days.from, days.to});
}

QString PurchaseReportPage::panelTitle(const Record &row) const
{
    return cardTitle(PurchaseRows::purchaseOf(row));
}

QString PurchaseReportPage::panelSubtitle(const Record &row) const
{
    return cardDate(PurchaseRows::purchaseOf(row));
}

void PurchaseReportPage::_load()
{
    // The count and the purchases in view are read on a worker thread; the rest as the list
    // scrolls.
    loadRows();
}

QWidget *PurchaseReportPage::buildPanel(const Record &row)
{
    // A card's lines are read when it opens: a few rows, on the window's own connection.
    std::vector<Line> lines;
    try {
        lines = PurchaseRows::linesOf(row.value(QStringLiteral("id")).toLongLong());
    } catch (const DbError &e) {
        notify(this, QStringLiteral("Failed: ") + e.text());
        return nullptr; // the card stays closed; opening it again reads again
    }
    const int count = int(lines.size());

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 10, 0, 4);
    layout->setSpacing(8);
    QTableView *table = linesTable(body, new LineTableModel(std::move(lines), body), QStringLiteral("purchaseLines"),
                                   QStringLiteral("Purchase lines"), count);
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

void PurchaseReportPage::_downloadExcel()
{
    // The purchases the list shows now (its days, up to the newest it counted), read again on the
    // export's own worker; a reload meanwhile replaces the screen's list, not this one. The
    // screen shows no message of its own after saving.
    const auto shown = std::static_pointer_cast<const PurchaseRows::Snapshot>(shownSnapshot());
    exportToDownloads(QStringLiteral("purchase_report_"), QString(), [shown](BackgroundJob &job, const QString &path) {
        try {
            PurchaseRows::writeExport(job.db(), *shown, path, job);
        } catch (const DbError &e) {
            throw std::runtime_error((QStringLiteral("Failed: ") + e.text()).toStdString());
        }
    });
}
